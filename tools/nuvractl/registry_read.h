// Reads of HKEY_CLASSES_ROOT in a chosen registry view. nuvractl is a 32-bit program, and its
// clients are too: KEY_WOW64_32KEY is the view they see, KEY_WOW64_64KEY the other one.
#pragma once

#include "platform/windows_api.h"

#include <string>

constexpr REGSAM kClientView = KEY_WOW64_32KEY;

bool ClassesKeyExists(const std::wstring& path, REGSAM view = kClientView);

// A string value (the default value for a null name), environment strings expanded; false when
// the key or the value is absent or not a string.
bool ReadClassesString(const std::wstring& path, const wchar_t* name, std::wstring* text,
                       REGSAM view = kClientView);

// The key in the 64-bit view, where a 64-bit tool writes: below the machine's or the user's
// classes. Always false on a 32-bit system, which has one view.
bool ClassesKeyExistsIn64BitView(const std::wstring& path);

bool RunsOn64BitWindows();
