// A call as a script host makes it: the member's DISPID by its name, then Invoke without
// arguments.
#pragma once

#include "platform/windows_api.h"

HRESULT InvokeByName(IDispatch* dispatch, const wchar_t* name);
