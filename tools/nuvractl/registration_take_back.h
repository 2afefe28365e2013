// What register takes back when it fails, and what unregister reports as left when it fails.
#pragma once

#include "tools/nuvractl/report.h"
#include "tools/nuvractl/type_library_file.h"

#include <string>
#include <vector>

// What the registry held before a register call, so that a failure takes back what the call
// wrote and nothing that was there before.
struct RegistryBefore {
    std::vector<std::wstring> absentKeys;  // of NuvraKeyPaths()
    bool libraryRead = false;              // the file's type library and its state are known
    bool libraryWasRegistered = false;
    std::wstring libraryPathBefore;  // the file it was registered from
    LibraryIdentity library;
};

RegistryBefore NoteRegistryBefore(const std::wstring& path);

// After a failed register of path: the type library if this call registered it, then every key
// of nuvra's that was absent before and is there now, each removal reported.
void TakeBack(const RegistryBefore& before, bool libraryRegistered, const std::wstring& path,
              Report& report);

// After a failed unregister: the keys of nuvra's that are still there.
void ReportLeftovers(Report& report);
