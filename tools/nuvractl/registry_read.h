// Reads of HKEY_CLASSES_ROOT in a chosen registry view. nuvractl is built for each architecture,
// and each build checks the view that the clients of its own architecture see (kClientView);
// kOtherView is the other architecture's.
#pragma once

#include "platform/windows_api.h"

#include <string>

#if defined(_WIN64)
constexpr REGSAM kClientView = KEY_WOW64_64KEY;
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
constexpr char kClientViewName[] = "64-bit";
constexpr char kOtherViewName[] = "32-bit";
#else
constexpr REGSAM kClientView = KEY_WOW64_32KEY;
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
constexpr char kClientViewName[] = "32-bit";
constexpr char kOtherViewName[] = "64-bit";
#endif

bool ClassesKeyExists(const std::wstring& path, REGSAM view = kClientView);

// A string value of the key at path below root (the default value for a null name), environment
// strings expanded, of whatever length; false when the key or the value is absent or not a
// string.
bool ReadRegistryString(HKEY root, const std::wstring& path, const wchar_t* name,
                        std::wstring* text, REGSAM view = kClientView);

// The same below HKEY_CLASSES_ROOT.
bool ReadClassesString(const std::wstring& path, const wchar_t* name, std::wstring* text,
                       REGSAM view = kClientView);

// The key in the other view, where the other architecture's tools write: below the machine's or
// the user's classes. Always false on a 32-bit system, which has one view.
bool ClassesKeyExistsInOtherView(const std::wstring& path);

bool RunsOn64BitWindows();
