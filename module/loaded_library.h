// Owner of one loaded module file, freed when the owner goes: the registrar's view of a module's
// resources, and every module that the test, tool and benchmark programs load. Moves, never
// copies.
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
    LoadedLibrary(LoadedLibrary&& other) noexcept : handle(other.Detach()) {}
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept
    {
        if (this != &other) {
            Close();
            handle = other.Detach();
        }
        return *this;
    }
    ~LoadedLibrary() { Close(); }

    bool IsLoaded() const { return handle != nullptr; }
    HMODULE Get() const { return handle; }
    // Hands the module on; the caller frees it, and the owner holds none after.
    HMODULE Detach() noexcept
    {
        const HMODULE released = handle;
        handle = nullptr;
        return released;
    }
    void Close() noexcept
    {
        if (handle != nullptr)
            FreeLibrary(handle);
        handle = nullptr;
    }

private:
    HMODULE handle;
};
