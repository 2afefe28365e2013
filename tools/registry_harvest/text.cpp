/*
 * Converts UTF-16 text to UTF-8 in two calls, the first to measure and the second to fill.
 */
#include "tools/registry_harvest/text.h"

#include "platform/windows_api.h"

std::string Utf8(const std::wstring& text)
{
    // WideCharToMultiByte takes a length of 0 as an error.
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0],
                        length, nullptr, nullptr);
    return narrow;
}

