// Writes and removes the registry entries of every class in the object map, in mirrored orders.
#include "module/module.h"

#include "registrar/category_registration.h"
#include "registrar/type_library_registration.h"

HRESULT CComModule::RegisterServerClasses(BOOL registerTypeLibrary)
{
    // The row with a null classId ends the map; a null map has no rows and counts as success.
    for (ObjectMapEntry* row = objectMap; row != nullptr && row->classId != nullptr; ++row) {
        HRESULT hr = row->updateRegistry(TRUE);
        // The first failure ends the walk with its code, and what earlier rows wrote stays in the
        // registry.
        if (FAILED(hr))
            return hr;
        hr = RegisterClassCategories(*row->classId, row->getCategoryMap(), TRUE);
        if (FAILED(hr))
            return hr;
    }
    if (registerTypeLibrary)
        return RegisterModuleTypeLibrary(ServerRecord.typeLibraryModule, nullptr);
    return S_OK;
}

HRESULT CComModule::UnregisterServerClasses(BOOL registerTypeLibrary)
{
    for (ObjectMapEntry* row = objectMap; row != nullptr && row->classId != nullptr; ++row) {
        // Within a row the categories go first, the reverse of registration; the rows themselves
        // are still walked from front to back.
        HRESULT hr = RegisterClassCategories(*row->classId, row->getCategoryMap(), FALSE);
        if (FAILED(hr))
            return hr;
        hr = row->updateRegistry(FALSE);
        if (FAILED(hr))
            return hr;
    }
    if (registerTypeLibrary)
        return UnregisterModuleTypeLibrary(ServerRecord.typeLibraryModule, nullptr);
    return S_OK;
}
