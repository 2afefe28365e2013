// A class's registration as the other architecture's build of the module sees it. Class keys
// (HKCR\CLSID) are per registry view; the ProgID keys at the root of HKCR are shared by both.
#pragma once

#include "platform/windows_api.h"

// True when the other view (the 32-bit one for a 64-bit module, the 64-bit one for a 32-bit
// module on 64-bit Windows) registers an in-process server for the class. Always false on
// 32-bit Windows, which has one view.
bool OtherViewRegistersClass(REFCLSID classId);

// Removes HKCR\CLSID\{classId} of this view with everything below it; S_OK when it is absent.
HRESULT RemoveClassKey(REFCLSID classId);
