// Text between the ANSI code page and UTF-16, for the test, tool and benchmark programs.
#pragma once

#include "platform/windows_api.h"

#include <string>

// ANSI text, such as a module path, as wide text.
inline std::wstring Widen(const std::string& ansi)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Wide text as ANSI text; empty for a null pointer.
inline std::string Narrow(const wchar_t* wide)
{
    if (wide == nullptr)
        return std::string();
    const int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, &ansi[0], length, nullptr, nullptr);
    ansi.resize(static_cast<size_t>(length - 1));
    return ansi;
}

// The exact UTF-16 text of a BSTR, embedded zeros included; empty for a null BSTR.
inline std::wstring BstrText(BSTR text)
{
    return text == nullptr ? std::wstring() : std::wstring(text, SysStringLen(text));
}
