// The DLL loaded into nuvractl as regsvr32 loads it, and its registration entry points.
#pragma once

#include "module/loaded_library.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/text.h"
#include "tools/outcome.h"
#include "platform/windows_api.h"

#include <string>

class ServerLibrary : public LoadedLibrary {
public:
    using EntryPoint = HRESULT(WINAPI*)();

    // Dependencies are looked for beside the DLL first, as for a DLL that a client loads.
    explicit ServerLibrary(const std::wstring& path)
        : LoadedLibrary(path.c_str(), LOAD_WITH_ALTERED_SEARCH_PATH),
          loadError(IsLoaded() ? ERROR_SUCCESS : GetLastError())
    {
    }

    DWORD LoadError() const { return loadError; }

    // Null when the DLL does not export it; GetLastError then says why.
    EntryPoint Find(const char* name) const
    {
        return reinterpret_cast<EntryPoint>(
            reinterpret_cast<void*>(GetProcAddress(Get(), name)));
    }

private:
    DWORD loadError;
};

// A file that does not load: named by LoadLibrary's error, told apart by whether it is there.
inline Failure LoadFailure(const std::wstring& path, DWORD loadError)
{
    return {FileExists(path) ? Outcome::kNotLoaded : Outcome::kNoSuchFile,
            "cannot load " + ToUtf8(path) + " (LoadLibrary error " + std::to_string(loadError) +
                ")",
            HRESULT_FROM_WIN32(loadError), {}};
}

inline Failure NoEntryPointFailure(const std::wstring& path, const char* entryPoint,
                                   DWORD findError)
{
    return {Outcome::kNoEntryPoint,
            ToUtf8(path) + " has no " + entryPoint + " entry point",
            HRESULT_FROM_WIN32(findError), entryPoint};
}

// A folder given where the DLL is meant: what LoadLibrary says of one is no help.
inline Failure FolderFailure(const std::wstring& path)
{
    return {Outcome::kFolderGiven, ToUtf8(path) + " is a folder, not a DLL",
            HRESULT_FROM_WIN32(kErrorDirectoryNotSupported), ToUtf8(path)};
}
