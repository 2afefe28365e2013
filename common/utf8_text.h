// Text between UTF-8 and UTF-16, for the Windows programs: nuvractl's report and the tests that
// read it. (The host layer knows no UTF-8 code page.)
#pragma once

#include "platform/windows_api.h"

#include <string>

// Wide text as UTF-8, which holds every path whatever the ANSI code page holds: nuvractl's
// report, redirected to a file or a pipe.
inline std::string ToUtf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int characters = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), characters, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), characters, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

inline std::wstring FromUtf8(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int bytes = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, &wide[0], length);
    return wide;
}
