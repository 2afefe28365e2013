// What the registration tests read back from the registry: whether a key is there, and a string
// value as text.
#pragma once

#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <string>

// Stands for a value that is absent or not a string.
inline const char kMissingValue[] = "<missing>";

inline bool KeyExists(HKEY root, const std::string& path, REGSAM view = 0)
{
    CRegistryKey key;
    return key.Open(root, path.c_str(), KEY_READ | view) == ERROR_SUCCESS;
}

inline bool KeyExists(const std::string& path)
{
    return KeyExists(HKEY_CLASSES_ROOT, path);
}

// A string value (the default value for a null name) as text, or kMissingValue.
inline std::string ReadStringValue(HKEY root, const std::string& path, const char* name = nullptr)
{
    CRegistryKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS)
        return kMissingValue;
    char data[4096] = {};
    DWORD size = sizeof(data) - 1;  // the last byte stays a NUL
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key.Get(), name, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &size);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : kMissingValue;
}
