#include "module/module.h"

#include "registrar/registrar_base.h"

// The variables that every script run from the module's resources may use.
HRESULT CComModule::AddStandardReplacements(IRegistrarBase* registrar)
{
    if (registrar == nullptr)
        return E_POINTER;
    return registrar->AddVariable(L"APPID", L"");
}
