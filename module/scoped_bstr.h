// An owner for one BSTR: frees it when it goes or is replaced. Moves, never copies.
#pragma once

#include "platform/windows_api.h"

class ScopedBstr {
public:
    ScopedBstr() = default;
    explicit ScopedBstr(const wchar_t* copied) noexcept : text(SysAllocString(copied)) {}
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ScopedBstr(ScopedBstr&& other) noexcept : text(other.Detach()) {}
    ScopedBstr& operator=(ScopedBstr&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    ~ScopedBstr() { Close(); }

    BSTR Get() const noexcept { return text; }
    // In UTF-16 code units; 0 for a null BSTR.
    UINT Length() const noexcept { return SysStringLen(text); }
    // For a call that hands out a BSTR: whatever was held is freed first.
    BSTR* Out() noexcept
    {
        Close();
        return &text;
    }
    // Takes over a BSTR that the caller holds (one that a call left in a structure).
    void Attach(BSTR owned) noexcept
    {
        Close();
        text = owned;
    }
    // Hands the BSTR to the caller, who frees it; the owner is left empty.
    BSTR Detach() noexcept
    {
        BSTR released = text;
        text = nullptr;
        return released;
    }
    void Close() noexcept
    {
        SysFreeString(text);
        text = nullptr;
    }

private:
    BSTR text = nullptr;
};
