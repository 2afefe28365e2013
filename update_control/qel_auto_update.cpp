/*
 * Answers the two update methods with S_OK and no other work, and supplies the static functions
 * that describe the class to its object map. Registration is the one step passed on, to the
 * current module.
 */
#include "update_control/qel_auto_update.h"

namespace {

constexpr UINT kRegistryScriptId = 102;

// At namespace scope, for the reason the class factory's map is.
const InterfaceMapEntry kQelAutoUpdateInterfaces[] = {
    {&IID_IQelAutoUpdate, InterfaceOffset<CQelAutoUpdate, IQelAutoUpdate>()},
    {&IID_IDispatch, InterfaceOffset<CQelAutoUpdate, IDispatch>()},
    {nullptr, 0},
};

}  // namespace

const InterfaceMapEntry* CQelAutoUpdate::GetInterfaceMap()
{
    return kQelAutoUpdateInterfaces;
}

HRESULT STDMETHODCALLTYPE CQelAutoUpdate::SetForceUpdateFlag()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelAutoUpdate::ExecUpdate()
{
    return S_OK;
}

HRESULT WINAPI CQelAutoUpdate::UpdateRegistry(BOOL registering)
{
    // One script resource serves both registering and unregistering; the flag tells the module
    // which.
    return CurrentModule->ApplyScriptResourceById(kRegistryScriptId, registering, nullptr);
}

const wchar_t* WINAPI CQelAutoUpdate::GetObjectDescription()
{
    return nullptr;
}

const CategoryMapEntry* WINAPI CQelAutoUpdate::GetCategoryMap()
{
    return nullptr;
}

void WINAPI CQelAutoUpdate::ClassStartStop(bool) {}
