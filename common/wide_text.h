// Text between the ANSI code page and UTF-16, for the test, tool and benchmark programs.
#pragma once

#include "platform/windows_api.h"

#include <string>

// ANSI text, such as a module path, as wide text, embedded zeros included.
inline std::wstring Widen(const std::string& ansi)
{
    if (ansi.empty())
        return std::wstring();
    const int bytes = static_cast<int>(ansi.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, &wide[0], length);
    return wide;
}

// Wide text as ANSI text, in the code page that the console host and a pipe's reader both
// expect, embedded zeros included.
inline std::string Narrow(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int characters = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), characters, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), characters, &ansi[0], length, nullptr, nullptr);
    return ansi;
}

// The same for a NUL-terminated string; empty for a null pointer.
inline std::string Narrow(const wchar_t* wide)
{
    return wide == nullptr ? std::string() : Narrow(std::wstring(wide));
}
