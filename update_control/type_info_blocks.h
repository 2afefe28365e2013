// Owners for the blocks a type information lends out: its attributes and a function's
// description, each given back to the type information that lent it.
#pragma once

#include "platform/windows_api.h"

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
