// Loads nuvra.dll as a COM client would and prints what its exports answer.
#include "platform/windows_api.h"
#include "interface/qel_auto_update.h"

#include <cstdio>

namespace {

using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using PlainFunction = HRESULT(WINAPI*)();

template <class Function>
Function Export(HMODULE dll, const char* name)
{
    // The detour through void* lets the generic pointer from GetProcAddress become a specific
    // function type. Nothing compares that type with the export, so the signature and the calling
    // convention named by the caller must match.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

void Show(const char* what, HRESULT hr)
{
    // The cast matches %lX, and the eight digits show the whole code: S_FALSE prints as
    // 0x00000001, E_NOINTERFACE as 0x80004002.
    std::printf("%-48s 0x%08lX\n", what, static_cast<unsigned long>(hr));
}

}  // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "nuvra.dll";
    HMODULE dll = LoadLibraryA(path);
    if (dll == nullptr) {
        std::printf("cannot load %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    std::printf("loaded %s\n", path);

    auto getClassObject = Export<GetClassObjectFunction>(dll, "DllGetClassObject");
    auto canUnloadNow = Export<PlainFunction>(dll, "DllCanUnloadNow");

    IClassFactory* factory = nullptr;
    Show("DllGetClassObject(QelAutoUpdate, IClassFactory)",
         getClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    Show("DllCanUnloadNow", canUnloadNow());
    if (factory != nullptr) {
        IQelAutoUpdate* update = nullptr;
        Show("IClassFactory::CreateInstance(IQelAutoUpdate)",
             factory->CreateInstance(nullptr, IID_IQelAutoUpdate, reinterpret_cast<void**>(&update)));
        // The object does not need its factory once made, so the calls below run with the factory
        // reference already given back.
        factory->Release();
        if (update != nullptr) {
            Show("IQelAutoUpdate::ExecUpdate", update->ExecUpdate());
            Show("IQelAutoUpdate::SetForceUpdateFlag", update->SetForceUpdateFlag());
            update->Release();
        }
        Show("DllCanUnloadNow after releasing everything", canUnloadNow());
    }

    // This comes after the releases because the objects' code lies in the DLL; a Release made
    // later could jump into unmapped memory.
    FreeLibrary(dll);
    return 0;
}
