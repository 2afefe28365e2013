// A class's list of component categories, as its object map row hands it out.
#pragma once

#include "platform/windows_api.h"

// kind 0 ends the list, 1 marks a category the class implements, any other value one it requires.
struct CategoryMapEntry {
    INT32 kind;
    const GUID* categoryId;
};
static_assert(sizeof(CategoryMapEntry) == 2 * sizeof(void*), "two pointer-wide fields");

constexpr INT32 kCategoryListEnd = 0;
constexpr INT32 kCategoryImplemented = 1;
constexpr INT32 kCategoryRequired = 2;
