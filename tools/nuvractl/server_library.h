// The DLL loaded into nuvractl as regsvr32 loads it, and its registration entry points.
#pragma once

#include "module/loaded_library.h"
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
