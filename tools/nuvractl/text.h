// Text for the report: wide strings as UTF-8 (ToUtf8, common/utf8_text.h), the report's one
// encoding, and GUIDs in registry form.
#pragma once

#include "common/utf8_text.h"
#include "platform/windows_api.h"

#include <string>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::wstring GuidText(const GUID& guid);
