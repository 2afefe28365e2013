// An owner for one BSTR: frees it when it goes or is replaced.
#pragma once

#include "platform/windows_api.h"

class ScopedBstr {
public:
    ScopedBstr() = default;
    explicit ScopedBstr(const wchar_t* copied) noexcept : text(SysAllocString(copied)) {}
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { Reset(); }

    BSTR Get() const noexcept { return text; }
    // In UTF-16 code units; 0 for a null BSTR.
    UINT Length() const noexcept { return SysStringLen(text); }
    // For a call that hands out a BSTR: whatever was held is freed first.
    BSTR* Out() noexcept
    {
        Reset();
        return &text;
    }
    // Hands the BSTR to the caller, who frees it; the owner is left empty.
    BSTR Detach() noexcept
    {
        BSTR released = text;
        text = nullptr;
        return released;
    }
    void Reset() noexcept
    {
        SysFreeString(text);
        text = nullptr;
    }

private:
    BSTR text = nullptr;
};
