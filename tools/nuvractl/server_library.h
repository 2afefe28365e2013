// The DLL loaded into nuvractl as regsvr32 loads it, and its registration entry points.
#pragma once

#include "platform/windows_api.h"

#include <string>

class ServerLibrary {
public:
    using EntryPoint = HRESULT(WINAPI*)();

    // Dependencies are looked for beside the DLL first, as for a DLL that a client loads.
    explicit ServerLibrary(const std::wstring& path)
        : handle(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)),
          loadError(handle == nullptr ? GetLastError() : ERROR_SUCCESS)
    {
    }
    ServerLibrary(const ServerLibrary&) = delete;
    ServerLibrary& operator=(const ServerLibrary&) = delete;
    ~ServerLibrary()
    {
        if (handle != nullptr)
            FreeLibrary(handle);
    }

    bool IsLoaded() const { return handle != nullptr; }
    DWORD LoadError() const { return loadError; }

    // Null when the DLL does not export it; GetLastError then says why.
    EntryPoint Find(const char* name) const
    {
        return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
    }

private:
    HMODULE handle;
    DWORD loadError;
};
