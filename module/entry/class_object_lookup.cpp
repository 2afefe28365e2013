#include "module/module.h"

#include "module/critical_section.h"

HRESULT CComModule::GetModuleClassObject(REFCLSID classId, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    // The target tells below whether anything was found; a stale value must not pass for one.
    *out = nullptr;
    return GetRowClassObject(FindClassRow(classId), riid, out);
}

HRESULT CComModule::CreateRowClassObject(ObjectMapEntry* row, REFIID riid, void** out)
{
    if (row == nullptr)
        return NothingFound(out);
    // A lock that could not be set up is never entered.
    if (ServerRecord.sizeMarker == 0)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    {
        ScopedLock lock(&ServerRecord.creationLock);
        if (row->classObject.load(std::memory_order_relaxed) == nullptr) {
            IUnknown* created = nullptr;
            hr = row->createClassObject(row->createInstance, IID_IUnknown,
                                        reinterpret_cast<void**>(&created));
            row->classObject.store(created, std::memory_order_release);
        }
    }
    if (IUnknown* classObject = row->classObject.load(std::memory_order_acquire))
        hr = classObject->QueryInterface(riid, out);
    return hr == S_OK && *out == nullptr ? NothingFound(out) : hr;
}

HRESULT CComModule::NothingFound(void** out)
{
    if (ServerRecord.sizeMarker == 0)
        return E_UNEXPECTED;
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
