// Owner of one loaded module file, freed when the owner goes: the registrar's view of a module's
// resources, and every module that the test, tool and benchmark programs load.
#pragma once

#include "platform/windows_api.h"

class LoadedLibrary {
public:
    // flags as LoadLibraryExA takes them: 0 loads the file to run it, LOAD_LIBRARY_AS_DATAFILE
    // maps it for its resources alone.
    explicit LoadedLibrary(const char* path, DWORD flags = 0)
        : handle(LoadLibraryExA(path, nullptr, flags))
    {
    }
    explicit LoadedLibrary(const wchar_t* path, DWORD flags = 0)
        : handle(LoadLibraryExW(path, nullptr, flags))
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
