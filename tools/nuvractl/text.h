// Text for the report: wide strings as UTF-8, the report's one encoding, and GUIDs in registry
// form.
#pragma once

#include "platform/windows_api.h"

#include <string>

// UTF-8: every path survives, whatever the ANSI code page holds.
std::string Narrow(const std::wstring& text);
std::wstring WidenUtf8(const std::string& text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::wstring GuidText(const GUID& guid);
