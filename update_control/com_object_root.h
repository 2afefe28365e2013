// The reference count at the root of every COM object, and the per-object lock of objects shared
// between threads.
#pragma once

#include "module/critical_section.h"
#include "update_control/com_thread_model.h"

#include <climits>

// Written first when an object is torn down: a stray AddRef and Release during destruction can
// then not bring the count back to zero and destroy the object twice.
constexpr LONG kDestroyedReferenceCount = -(LONG_MAX / 2);
static_assert(kDestroyedReferenceCount == -1073741823, "0xC0000001 in 32 bits");

template <class Model>
class CComObjectRootBase {
public:
    using ThreadModel = Model;

    CComObjectRootBase(const CComObjectRootBase&) = delete;
    CComObjectRootBase& operator=(const CComObjectRootBase&) = delete;

    LONG InternalAddRef() { return Model::Increment(&referenceCount); }
    LONG InternalRelease() { return Model::Decrement(&referenceCount); }

protected:
    CComObjectRootBase() : referenceCount(0) {}
    ~CComObjectRootBase() = default;

    // A contained part counts its references at the outer object, so it keeps the outer
    // object's pointer where an object of its own keeps the count.
    union {
        LONG referenceCount;
        IUnknown* outerUnknown;
    };
};

template <class Model>
class CComObjectRootEx : public CComObjectRootBase<Model> {};

// Set up by the creator after construction, because setting it up can fail.
template <>
class CComObjectRootEx<CComMultiThreadModel> : public CComObjectRootBase<CComMultiThreadModel> {
public:
    HRESULT InitializeObjectLock() { return objectLock.Initialize(); }
    bool IsObjectLockInitialized() const { return objectLock.IsInitialized(); }

private:
    SafeCriticalSection objectLock;
};
