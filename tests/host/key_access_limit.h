// Denies a test key some rights in the host build's in-memory registry.
#pragma once

#include "platform/host/host_registry.h"

#include <string>

// Grants only the rights given (none: every open is denied), and every right back when it goes.
class KeyAccessLimit {
public:
    KeyAccessLimit(HKEY parent, const std::string& path, DWORD allowed)
        : parent(parent), path(path)
    {
        result = LimitHostKeyAccess(parent, path.c_str(), allowed);
    }
    KeyAccessLimit(const KeyAccessLimit&) = delete;
    KeyAccessLimit& operator=(const KeyAccessLimit&) = delete;
    ~KeyAccessLimit() { LimitHostKeyAccess(parent, path.c_str(), KEY_ALL_ACCESS); }

    LONG result = ERROR_SUCCESS;

private:
    HKEY parent;
    std::string path;
};
