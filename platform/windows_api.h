// The one header through which the module reaches the Windows SDK, or, in the host build, the
// small layer that stands in for it.
#pragma once

#ifdef NUVRA_HOST_BUILD
#include "platform/host/host_api.h"
#else

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetCurrentThreadStackLimits
#endif
#ifndef WINVER
#define WINVER _WIN32_WINNT
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>
#include <objbase.h>

// The module's own instance handle, usable before DllMain runs: the linker places the image's
// DOS header at the load address.
extern "C" IMAGE_DOS_HEADER __ImageBase;

inline HINSTANCE ThisModuleHandle()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

#endif  // NUVRA_HOST_BUILD
