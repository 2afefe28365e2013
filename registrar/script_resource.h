// Running registry scripts carried in a module's resources.
#pragma once

#include <cstddef>

// Copies source, writing each apostrophe twice so that the text can stand inside a quoted script
// string; stops short of capacity, always ends with a NUL, and writes nothing for capacity 0. An
// apostrophe whose double would not fit is written once.
void CopyDoublingQuotes(wchar_t* destination, size_t capacity, const wchar_t* source);
