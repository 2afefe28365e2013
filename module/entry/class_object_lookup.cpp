#include "module/module.h"

#include "module/critical_section.h"
#include "module/failure_helpers.h"

bool CComModule::ServesClass(REFCLSID classId) const
{
    for (const ObjectMapEntry* row = objectMap; row != nullptr && row->classId != nullptr; ++row) {
        if (row->createClassObject != nullptr && IsSameGuid(*row->classId, classId))
            return true;
    }
    return false;
}

HRESULT CComModule::GetModuleClassObject(REFCLSID classId, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    // The target tells below whether anything was found; a stale value must not pass for one.
    *out = nullptr;
    HRESULT hr = S_OK;
    for (ObjectMapEntry* row = objectMap; row != nullptr && row->classId != nullptr; ++row) {
        if (row->createClassObject == nullptr || !IsSameGuid(*row->classId, classId))
            continue;
        // Read without creationLock: the pointer is stored only once the class object is
        // complete.
        if (row->classObject.load(std::memory_order_acquire) == nullptr) {
            // A lock that could not be set up is never entered.
            if (ServerRecord.sizeMarker == 0)
                return E_OUTOFMEMORY;
            ScopedLock lock(&ServerRecord.creationLock);
            hr = S_OK;
            if (row->classObject.load(std::memory_order_relaxed) == nullptr) {
                IUnknown* created = nullptr;
                hr = row->createClassObject(row->createInstance, IID_IUnknown,
                                            reinterpret_cast<void**>(&created));
                row->classObject.store(created, std::memory_order_release);
            }
        }
        IUnknown* classObject = row->classObject.load(std::memory_order_acquire);
        if (classObject != nullptr)
            hr = classObject->QueryInterface(riid, out);
        break;
    }
    if (*out == nullptr && hr == S_OK) {
        if (ServerRecord.sizeMarker == 0)
            return E_UNEXPECTED;
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return hr;
}
