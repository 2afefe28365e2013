// Registers or withdraws a class's implemented and required component categories.
#pragma once

#include "platform/windows_api.h"

struct CategoryMapEntry;

// S_OK without any call for a null list.
HRESULT RegisterClassCategories(REFCLSID classId, const CategoryMapEntry* categories,
                                BOOL registering);
