// Removal of keys below HKEY_CLASSES_ROOT in the client's registry view: what register takes
// back after a failure, and what unregister removes of a registration whose file is gone.
#pragma once

#include "tools/nuvractl/registry_read.h"

#include <string>
#include <vector>

// The key with everything below it. ERROR_SUCCESS also when it was not there.
LONG RemoveClassesTree(const std::wstring& path, REGSAM view = kClientView);

// Every key that nuvra.dll's registration and its type library's write, by their fixed
// identifiers: the class, its ProgIDs, the interface, the proxy/stub class, the type library.
std::vector<std::wstring> NuvraKeyPaths();
// Those of them that exist, as "HKCR\..." for the report.
std::vector<std::wstring> NuvraKeysPresent(REGSAM view = kClientView);

// What removing one platform's entries of nuvra's type library left: the entries removed
// (TypeLib\{guid}\1.0\LOCALE\PLATFORM) and whether another platform's entry still registers
// the library (or another version of it is registered), in which case the key stays for it.
struct PlatformEntriesRemoval {
    LONG error = ERROR_SUCCESS;
    std::vector<std::wstring> removed;
    bool otherEntriesRemain = false;
};

// Removes the entries of this build's platform (win32 or win64) below every locale of the type
// library's version key, and the library's whole key when no other platform's entry remains.
PlatformEntriesRemoval RemoveOwnTypeLibraryEntries();
