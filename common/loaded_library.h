// Owner of one loaded module file for the test, tool and benchmark programs, freed when the
// owner goes, and the path a loaded module came from.
#pragma once

#include "platform/windows_api.h"

#include <string>

class LoadedLibrary {
public:
    // flags as LoadLibraryExA takes them: 0 loads the file to run it, LOAD_LIBRARY_AS_DATAFILE
    // maps it for its resources alone.
    explicit LoadedLibrary(const std::string& path, DWORD flags = 0)
        : handle(LoadLibraryExA(path.c_str(), nullptr, flags))
    {
    }
    explicit LoadedLibrary(const std::wstring& path, DWORD flags = 0)
        : handle(LoadLibraryExW(path.c_str(), nullptr, flags))
    {
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary()
    {
        if (handle != nullptr)
            FreeLibrary(handle);
    }

    bool IsLoaded() const { return handle != nullptr; }
    HMODULE Handle() const { return handle; }

private:
    HMODULE handle;
};

// The full path of a loaded module; the program's own for a null handle.
inline std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}
