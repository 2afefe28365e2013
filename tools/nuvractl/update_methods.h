// The two methods of IQelAutoUpdate, by name and by vtable slot, for the checks that call them.
#pragma once

#include "interface/qel_auto_update.h"

struct UpdateMethod {
    const wchar_t* name;
    HRESULT (STDMETHODCALLTYPE IQelAutoUpdate::*call)();
};

inline const UpdateMethod kUpdateMethods[] = {
    {L"SetForceUpdateFlag", &IQelAutoUpdate::SetForceUpdateFlag},
    {L"ExecUpdate", &IQelAutoUpdate::ExecUpdate},
};
