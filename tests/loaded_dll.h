// Loads nuvra.dll from the test program's own folder and reaches its exports, as a client would.
#pragma once

#include "platform/windows_api.h"

#include <string>

// Holds one load of the DLL from construction to destruction and forwards calls to its exports.
// Each forwarder looks its export up by name in the module the constructor loaded, then calls it
// at once. Callers must check IsLoaded before any of them.
class LoadedDll {
public:
    using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using PlainFunction = HRESULT(WINAPI*)();

    explicit LoadedDll(const std::string& path = DefaultPath())
        : handle(LoadLibraryA(path.c_str()))
    {
    }
    // A copy would share the handle and give back the same load twice.
    LoadedDll(const LoadedDll&) = delete;
    LoadedDll& operator=(const LoadedDll&) = delete;
    ~LoadedDll()
    {
        if (handle != nullptr)
            FreeLibrary(handle);
    }

    bool IsLoaded() const { return handle != nullptr; }
    HMODULE Handle() const { return handle; }

    HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** out) const
    {
        return Export<GetClassObjectFunction>("DllGetClassObject")(classId, riid, out);
    }
    HRESULT DllCanUnloadNow() const { return Export<PlainFunction>("DllCanUnloadNow")(); }
    HRESULT DllRegisterServer() const { return Export<PlainFunction>("DllRegisterServer")(); }
    HRESULT DllUnregisterServer() const { return Export<PlainFunction>("DllUnregisterServer")(); }

    template <class Function>
    Function Export(const char* name) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
    }

    static std::string ProgramFolder()
    {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string folder(path);
        return folder.substr(0, folder.find_last_of('\\') + 1);
    }
    static std::string DefaultPath() { return ProgramFolder() + "nuvra.dll"; }

private:
    HMODULE handle;
};
