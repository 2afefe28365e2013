#include "module/module.h"

#include "module/critical_section.h"
#include "module/failure_helpers.h"

HRESULT CComModule::GetModuleClassObject(REFCLSID classId, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (ObjectMapEntry* row = objectMap; row != nullptr && row->classId != nullptr; ++row) {
        if (row->createClassObject == nullptr || !IsSameGuid(*row->classId, classId))
            continue;
        if (row->classObject == nullptr) {
            // A lock that could not be set up is never entered.
            if (ServerRecord.sizeMarker == 0)
                return E_OUTOFMEMORY;
            ScopedLock lock(&ServerRecord.creationLock);
            hr = S_OK;
            if (row->classObject == nullptr)
                hr = row->createClassObject(row->createInstance, IID_IUnknown,
                                            reinterpret_cast<void**>(&row->classObject));
        }
        if (row->classObject != nullptr)
            hr = row->classObject->QueryInterface(riid, out);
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
