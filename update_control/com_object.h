// A COM object created by itself: the class with a reference count of its own and a module lock
// held from construction to destruction.
#pragma once

#include "module/module.h"
#include "update_control/com_allocator.h"
#include "update_control/com_object_lifetime.h"
#include "update_control/com_object_root.h"
#include "update_control/interface_map.h"

#include <cstddef>

template <class Base>
class CComObject : public Base {
public:
    CComObject() { CurrentModule->IncrementLockCount(); }

    virtual ~CComObject()
    {
        this->referenceCount = kDestroyedReferenceCount;
        CurrentModule->DecrementLockCount();
    }

    // Every creation asks a new object for IUnknown first.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out != nullptr && QueryExpectedInterface<Base>(this, IID_IUnknown, riid, out))
            return S_OK;
        return InterfaceMapQuery(static_cast<Base*>(this), Base::GetInterfaceMap(), riid, out);
    }

    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(this->InternalAddRef());
    }

    ULONG STDMETHODCALLTYPE Release() override { return ReleaseOwnReference(this); }

    // The plain creator. On success the caller holds the one reference.
    static HRESULT CreateObject(REFIID riid, void** out)
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        return HandOutNewObject(new CComObject, riid, out);
    }

    // Non-throwing: a failed allocation makes the new-expression null and constructs nothing.
    static void* operator new(std::size_t size) noexcept { return CComAllocator::Allocate(size); }
    static void operator delete(void* memory) noexcept { CComAllocator::Free(memory); }
};
