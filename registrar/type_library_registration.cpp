#include "registrar/type_library_registration.h"

// Pending: the loads with the ".tlb" fallback.
HRESULT LoadModuleTypeLibrary(HINSTANCE, const wchar_t*, BSTR*, ITypeLib**)
{
    return E_NOTIMPL;
}

HRESULT RegisterModuleTypeLibrary(HINSTANCE, const wchar_t*)
{
    return E_NOTIMPL;
}

HRESULT UnregisterModuleTypeLibrary(HINSTANCE, const wchar_t*)
{
    return E_NOTIMPL;
}
