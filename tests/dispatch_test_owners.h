// Small owners for what the automation tests hold: the module's own for interface pointers and
// type information blocks, and BSTRs.
#pragma once

#include "module/com_ref.h"
#include "platform/windows_api.h"
#include "update_control/type_info_blocks.h"

#include <string>

class ScopedBstr {
public:
    ScopedBstr() = default;
    explicit ScopedBstr(const wchar_t* text) : text(SysAllocString(text)) {}
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { SysFreeString(text); }

    BSTR Get() const { return text; }
    BSTR* Out()
    {
        SysFreeString(text);
        text = nullptr;
        return &text;
    }
    // The exact UTF-16 text, embedded zeros included; empty for a null BSTR.
    std::wstring Text() const
    {
        return text == nullptr ? std::wstring() : std::wstring(text, SysStringLen(text));
    }

private:
    BSTR text = nullptr;
};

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
