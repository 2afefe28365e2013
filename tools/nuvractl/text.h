// Text for the console: wide strings narrowed for printing (Narrow), and GUIDs in registry form.
#pragma once

#include "common/wide_text.h"
#include "platform/windows_api.h"

#include <string>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::wstring GuidText(const GUID& guid);
