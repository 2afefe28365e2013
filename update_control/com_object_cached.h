// A class object kept by the module: it holds one module lock while clients hold it, and none
// while the module's own reference is the only one, so that a cached class object does not keep
// the library loaded.
#pragma once

#include "module/module.h"
#include "update_control/com_allocator.h"
#include "update_control/com_object_root.h"
#include "update_control/interface_map.h"

#include <cstddef>

template <class Base>
class CComObjectCached final : public Base {
public:
    CComObjectCached() = default;

    ~CComObjectCached() { this->referenceCount = kDestroyedReferenceCount; }

    // Every class-object request asks for the class's primary interface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out != nullptr &&
            QueryExpectedInterface<Base>(this, Base::PrimaryInterfaceId(), riid, out))
            return S_OK;
        return InterfaceMapQuery(static_cast<Base*>(this), Base::GetInterfaceMap(), riid, out);
    }

    ULONG STDMETHODCALLTYPE AddRef() override
    {
        const LONG count = this->InternalAddRef();
        if (count == 2)
            CurrentModule->IncrementLockCount();
        return static_cast<ULONG>(count);
    }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        else if (count == 1)
            CurrentModule->DecrementLockCount();
        return static_cast<ULONG>(count);
    }

    static void* operator new(std::size_t size) noexcept { return CComAllocator::Allocate(size); }
    static void operator delete(void* memory) noexcept { CComAllocator::Free(memory); }
};
