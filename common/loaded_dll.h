// Loads nuvra.dll from the test program's own folder and reaches its exports, as a client would.
#pragma once

#include "module/com_ref.h"
#include "module/loaded_library.h"
#include "module/module_path.h"
#include "platform/windows_api.h"

#include <string>

// The full path of a loaded module; the program's own for a null handle; empty when it cannot be
// read.
inline std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH] = {};
    DWORD length = 0;
    return SUCCEEDED(GetModulePath(module, path, &length)) ? std::string(path, length)
                                                           : std::string();
}

class LoadedDll : public LoadedLibrary {
public:
    using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using PlainFunction = HRESULT(WINAPI*)();

    explicit LoadedDll(const std::string& path = DefaultPath()) : LoadedLibrary(path.c_str()) {}

    HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** out) const
    {
        return Export<GetClassObjectFunction>("DllGetClassObject")(classId, riid, out);
    }
    HRESULT DllCanUnloadNow() const { return Export<PlainFunction>("DllCanUnloadNow")(); }
    HRESULT DllRegisterServer() const { return Export<PlainFunction>("DllRegisterServer")(); }
    HRESULT DllUnregisterServer() const { return Export<PlainFunction>("DllUnregisterServer")(); }

    // An object of the class made through the DLL's class object, as CoCreateInstance would.
    HRESULT CreateInstance(REFCLSID classId, REFIID riid, void** out) const
    {
        ComRef<IClassFactory> factory;
        const HRESULT hr = DllGetClassObject(classId, IID_IClassFactory, factory.OutVoid());
        if (FAILED(hr))
            return hr;
        return factory->CreateInstance(nullptr, riid, out);
    }

    // Registers the type library that the DLL carries, which its exports never do.
    HRESULT RegisterTypeLibrary() const
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(Get(), path, MAX_PATH);
        ComRef<ITypeLib> library;
        return LoadTypeLibEx(path, REGKIND_REGISTER, library.Out());
    }

    // Whether an address lies in the DLL's image: a proxy whose vtable does was built by the
    // DLL's own proxy/stub.
    bool Contains(const void* address) const
    {
        MEMORY_BASIC_INFORMATION info = {};
        return VirtualQuery(address, &info, sizeof(info)) == sizeof(info) &&
               info.AllocationBase == static_cast<void*>(Get());
    }

    template <class Function>
    Function Export(const char* name) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(Get(), name)));
    }

    static std::string ProgramFolder()
    {
        const std::string path = ModulePath(nullptr);
        return path.substr(0, path.find_last_of('\\') + 1);
    }
    static std::string DefaultPath() { return ProgramFolder() + "nuvra.dll"; }
};
