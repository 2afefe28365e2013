// A COM object created as the inner object of an aggregate: its own, non-delegating IUnknown and
// count, and the class as a contained part that delegates to the outer object.
#pragma once

#include "module/failure_helpers.h"
#include "module/module.h"
#include "update_control/com_allocator.h"
#include "update_control/com_contained_object.h"
#include "update_control/com_object_lifetime.h"
#include "update_control/com_object_root.h"
#include "update_control/interface_map.h"

#include <cstddef>

template <class Contained>
class CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename Contained::ThreadModel> {
public:
    explicit CComAggObject(IUnknown* outer) : containedPart(outer)
    {
        CurrentModule->IncrementLockCount();
    }

    // The outer object is not released: no reference to it was taken.
    virtual ~CComAggObject()
    {
        this->referenceCount = kDestroyedReferenceCount;
        CurrentModule->DecrementLockCount();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (IsSameGuid(riid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return InterfaceMapQuery(static_cast<Contained*>(&containedPart),
                                 Contained::GetInterfaceMap(), riid, out);
    }

    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(this->InternalAddRef());
    }

    ULONG STDMETHODCALLTYPE Release() override { return ReleaseOwnReference(this); }

    // The aggregating creator. On success the caller holds the one reference to the
    // non-delegating IUnknown. Any other interface is refused before anything is made: its
    // reference would count at the outer object, and the inner object, holding its module lock,
    // would never be freed.
    static HRESULT CreateObject(IUnknown* outer, REFIID riid, void** out)
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!IsSameGuid(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        return HandOutNewObject(new CComAggObject(outer), riid, out);
    }

    static void* operator new(std::size_t size) noexcept { return CComAllocator::Allocate(size); }
    static void operator delete(void* memory) noexcept { CComAllocator::Free(memory); }

private:
    CComContainedObject<Contained> containedPart;
};
