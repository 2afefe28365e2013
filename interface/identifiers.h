// Identifiers of the class, its interface and its type library.
#pragma once

#include "platform/windows_api.h"

extern "C" const CLSID CLSID_QelAutoUpdate;
extern "C" const IID IID_IQelAutoUpdate;
extern "C" const GUID LIBID_NUVRALib;
