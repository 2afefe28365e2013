#include "registrar/category_registration.h"

HRESULT RegisterClassCategories(REFCLSID, const CategoryMapEntry* categories, BOOL)
{
    if (categories == nullptr)
        return S_OK;
    return E_NOTIMPL;  // pending: the categories manager
}
