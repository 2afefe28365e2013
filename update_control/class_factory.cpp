#include "update_control/class_factory.h"

#include "module/com_ref.h"
#include "module/failure_helpers.h"
#include "update_control/com_object_cached.h"

HRESULT WINAPI CComClassFactory::CreateClassObject(InstanceCreator creator, REFIID riid,
                                                   void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    auto* factory = new CComObjectCached<CComClassFactory>;
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    static_cast<CComClassFactory*>(factory)->instanceCreator = creator;
    HRESULT hr = factory->InitializeObjectLock();
    if (FAILED(hr)) {
        delete factory;
        return hr;
    }
    ComRef<IUnknown> handedOut;
    hr = factory->QueryInterface(riid, handedOut.OutVoid());
    if (hr != S_OK) {
        delete factory;
        return hr;
    }
    *out = handedOut.Detach();
    return S_OK;
}

namespace {

// At namespace scope: filled before DllMain by the module's static initialisation, where a
// function-local table would take the run time's guarded-initialisation lock at every
// QueryInterface.
const InterfaceMapEntry kClassFactoryInterfaces[] = {
    {&IID_IClassFactory, InterfaceOffset<CComClassFactory, IClassFactory>()},
    {nullptr, 0},
};

}  // namespace

const InterfaceMapEntry* CComClassFactory::GetInterfaceMap()
{
    return kClassFactoryInterfaces;
}

HRESULT STDMETHODCALLTYPE CComClassFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                           void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // An inner object must hand its non-delegating IUnknown to the outer object first.
    if (outer != nullptr && !IsSameGuid(riid, IID_IUnknown))
        return CLASS_E_NOAGGREGATION;
    return instanceCreator(outer, riid, out);
}

// Unpaired unlocks are the caller's fault and are not detected.
HRESULT STDMETHODCALLTYPE CComClassFactory::LockServer(BOOL lock)
{
    if (lock)
        CurrentModule->IncrementLockCount();
    else
        CurrentModule->DecrementLockCount();
    return S_OK;
}
