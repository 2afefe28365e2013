// DllMain and the four exports. The proxy/stub part gets its turn first, then the module's own;
// DllGetClassObject sends the object map's class ids straight to the module.
#include "interface/proxy_stub_entry.h"
#include "module/call_guarded.h"
#include "module/module.h"
#include "module/module_path.h"
#include "module/entry/proxy_stub_take_back.h"
#include "module/object_map.h"

// The C++ run time's reserve for exceptions thrown while the heap is exhausted: allocated when
// the library loads, and given back only through this call.
namespace __gnu_cxx {
void __freeres();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved)
{
    ProxyStubDllMain(instance, reason, reserved);
    if (reason == DLL_PROCESS_ATTACH) {
        CurrentModule->InitializeModule(ObjectMap, instance, &LIBID_NUVRALib);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        CurrentModule->TerminateModule();
        // Nothing of the library throws after this; a host that loads and frees it over and over
        // would otherwise lose the reserve at every unload.
        __gnu_cxx::__freeres();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, void** out)
{
    // Checked here for every class id: the proxy/stub's run time would write through a null one.
    if (out == nullptr)
        return E_POINTER;
    // The object map's classes answer at once: the proxy/stub factory has another class id, so
    // the run time would only refuse them, at a cost several times that of the cached factory.
    // One walk of the map serves both the choice and the lookup.
    ObjectMapEntry* row = CurrentModule->FindClassRow(classId);
    if (row == nullptr) {
        if (ProxyStubGetClassObject(classId, riid, out) == S_OK)
            return S_OK;
        // The module's lookup takes a null target as "nothing found yet".
    }
    *out = nullptr;
    return CallGuarded([&] { return CurrentModule->GetRowClassObject(row, riid, out); });
}

STDAPI DllCanUnloadNow()
{
    if (ProxyStubCanUnloadNow() != S_OK)
        return S_FALSE;
    return CurrentModule->GetModuleLockCount() == 0 ? S_OK : S_FALSE;
}

namespace {

// The path that the class's entries name, checked before anything is written or removed: one
// that the ANSI code page cannot hold, or too long, stops the call here, so that nothing is left
// half done.
HRESULT CheckModulePath()
{
    char modulePath[MAX_PATH];
    DWORD pathLength = 0;
    return GetModulePath(ModuleBaseRecord.moduleHandle, modulePath, &pathLength);
}

}  // namespace

STDAPI DllRegisterServer()
{
    HRESULT hr = CheckModulePath();
    if (FAILED(hr))
        return hr;
    const ProxyStubKeysBefore proxyStubKeys(*ProxyStubClassId());
    hr = ProxyStubRegister();
    if (FAILED(hr))
        return hr;
    hr = CallGuarded([] { return CurrentModule->RegisterServerClasses(FALSE); });
    if (FAILED(hr))
        proxyStubKeys.RemoveKeysMadeSince();
    return hr;
}

STDAPI DllUnregisterServer()
{
    const HRESULT hr = CheckModulePath();
    if (FAILED(hr))
        return hr;
    ProxyStubUnregister();
    return CallGuarded([] { return CurrentModule->UnregisterServerClasses(FALSE); });
}
