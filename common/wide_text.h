// Text between a code page (the ANSI one, for most callers) and UTF-16, for the test, tool and
// benchmark programs.
#pragma once

#include "platform/windows_api.h"

#include <string>

// Text in a code page as wide text, and back, embedded zeros included; empty when the system
// cannot convert it.
inline std::wstring WideFromCodePage(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int bytes = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), bytes, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), bytes, &wide[0], length);
    return wide;
}

inline std::string CodePageFromWide(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int characters = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), characters, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), characters, &text[0], length, nullptr, nullptr);
    return text;
}

// ANSI text, such as a module path, as wide text.
inline std::wstring Widen(const std::string& ansi)
{
    return WideFromCodePage(CP_ACP, ansi);
}

// Wide text as ANSI text, in the code page that the console host and a pipe's reader both
// expect.
inline std::string Narrow(const std::wstring& wide)
{
    return CodePageFromWide(CP_ACP, wide);
}

// The same for a NUL-terminated string; empty for a null pointer.
inline std::string Narrow(const wchar_t* wide)
{
    return wide == nullptr ? std::string() : Narrow(std::wstring(wide));
}
