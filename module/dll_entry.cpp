// DllMain and the four exports. The proxy/stub part gets its turn first, then the module's own.
#include "module/call_guarded.h"
#include "module/module.h"
#include "module/object_map.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        CurrentModule->InitializeModule(ObjectMap, instance, &LIBID_NUVRALib);
        // Only process attach and detach are handled above, so notices for each new thread would
        // be wasted calls.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        CurrentModule->TerminateModule();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, void** out)
{
    return CallGuarded([&] { return CurrentModule->GetModuleClassObject(classId, riid, out); });
}

STDAPI DllCanUnloadNow()
{
    // S_FALSE keeps the library loaded for as long as the module's lock count is not zero.
    return CurrentModule->GetModuleLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    // FALSE leaves the type library out: just the class and category entries are written.
    return CallGuarded([] { return CurrentModule->RegisterServerClasses(FALSE); });
}

STDAPI DllUnregisterServer()
{
    return CallGuarded([] { return CurrentModule->UnregisterServerClasses(FALSE); });
}
