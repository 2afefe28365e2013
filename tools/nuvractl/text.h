// Text for the console: wide strings narrowed for printing, and GUIDs in registry form.
#pragma once

#include "platform/windows_api.h"

#include <string>

// In the ANSI code page, which the console host and a pipe's reader both expect.
std::string Narrow(const std::wstring& text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::wstring GuidText(const GUID& guid);
