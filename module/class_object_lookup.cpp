#include "module/module.h"

#include "module/critical_section.h"
#include "module/failure_helpers.h"

namespace {

// Read without creationLock: the creator stores the pointer only once the class object is
// complete, and the compiler must not keep an earlier read of the field.
IUnknown* CachedClassObject(const ObjectMapEntry& row)
{
    return *static_cast<IUnknown* const volatile*>(&row.classObject);
}

}  // namespace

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
        if (CachedClassObject(*row) == nullptr) {
            // A lock that could not be set up is never entered.
            if (ServerRecord.sizeMarker == 0)
                return E_OUTOFMEMORY;
            ScopedLock lock(&ServerRecord.creationLock);
            hr = S_OK;
            if (row->classObject == nullptr)
                hr = row->createClassObject(row->createInstance, IID_IUnknown,
                                            reinterpret_cast<void**>(&row->classObject));
        }
        IUnknown* classObject = CachedClassObject(*row);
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
