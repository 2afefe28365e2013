// Runs registry scripts carried in the module's resources.
#include "module/module.h"

// Pending: the registrar.
HRESULT CComModule::ApplyScriptResourceById(UINT, BOOL, const ScriptMapEntry*)
{
    return E_NOTIMPL;
}

HRESULT CComModule::ApplyScriptResourceByName(LPCSTR, BOOL, const ScriptMapEntry*)
{
    return E_NOTIMPL;
}
