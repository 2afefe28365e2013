// Finds the type library a module carries and registers or unregisters it.
#pragma once

#include "platform/windows_api.h"

HRESULT LoadModuleTypeLibrary(HINSTANCE module, const wchar_t* index, BSTR* path,
                              ITypeLib** library);
HRESULT RegisterModuleTypeLibrary(HINSTANCE module, const wchar_t* index);
HRESULT UnregisterModuleTypeLibrary(HINSTANCE module, const wchar_t* index);
