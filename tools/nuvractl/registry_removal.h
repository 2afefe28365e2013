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
