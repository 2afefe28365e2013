// Text between UTF-8 and UTF-16, for the Windows programs: nuvractl's report and the tests that
// read it. (The host layer knows no UTF-8 code page.)
#pragma once

#include "common/wide_text.h"
#include "platform/windows_api.h"

#include <string>

// Wide text as UTF-8, which holds every path whatever the ANSI code page holds: nuvractl's
// report, redirected to a file or a pipe.
inline std::string ToUtf8(const std::wstring& wide)
{
    return CodePageFromWide(CP_UTF8, wide);
}

inline std::wstring FromUtf8(const std::string& utf8)
{
    return WideFromCodePage(CP_UTF8, utf8);
}
