// Small owners for the interface pointers, BSTRs and attribute blocks the automation tests hold.
#pragma once

#include "platform/windows_api.h"

#include <string>

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }

    T* Get() const { return pointer; }
    T* operator->() const { return pointer; }
    T** Out()
    {
        Reset();
        return &pointer;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    void Reset()
    {
        if (pointer != nullptr)
            pointer->Release();
        pointer = nullptr;
    }

private:
    T* pointer = nullptr;
};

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

class ScopedTypeAttr {
public:
    explicit ScopedTypeAttr(ITypeInfo* owner) : info(owner) { result = info->GetTypeAttr(&attr); }
    ScopedTypeAttr(const ScopedTypeAttr&) = delete;
    ScopedTypeAttr& operator=(const ScopedTypeAttr&) = delete;
    ~ScopedTypeAttr()
    {
        if (attr != nullptr)
            info->ReleaseTypeAttr(attr);
    }
    const TYPEATTR* operator->() const { return attr; }
    HRESULT result;

private:
    ITypeInfo* info;
    TYPEATTR* attr = nullptr;
};

class ScopedFuncDesc {
public:
    ScopedFuncDesc(ITypeInfo* owner, UINT index) : info(owner)
    {
        result = info->GetFuncDesc(index, &desc);
    }
    ScopedFuncDesc(const ScopedFuncDesc&) = delete;
    ScopedFuncDesc& operator=(const ScopedFuncDesc&) = delete;
    ~ScopedFuncDesc()
    {
        if (desc != nullptr)
            info->ReleaseFuncDesc(desc);
    }
    const FUNCDESC* operator->() const { return desc; }
    HRESULT result;

private:
    ITypeInfo* info;
    FUNCDESC* desc = nullptr;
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
