/*
 * Connects the DLL's entry points to the NDR run time, which does the marshalling work from the
 * proxy file tables. Class-object requests, registration and unregistration pass the same file
 * list and class id, so the class registered is the one served.
 */
#include "interface/proxy_stub_entry.h"

#include "interface/proxy_stub_tables.h"

#include <cstring>

BOOL WINAPI ProxyStubDllMain(HINSTANCE instance, DWORD reason, void*)
{
    // Registration needs this handle later; thread and detach notifications leave it unchanged.
    if (reason == DLL_PROCESS_ATTACH)
        proxyModuleHandle = instance;
    return TRUE;
}

HRESULT WINAPI ProxyStubGetClassObject(REFCLSID classId, REFIID riid, void** out)
{
    // The run time writes through the out-pointer before it looks at the class id.
    if (out == nullptr)
        return E_POINTER;
    return NdrDllGetClassObject(classId, riid, out, ProxyFileList, ProxyStubClassId(),
                                &ProxyStubFactoryBuffer);
}

HRESULT WINAPI ProxyStubCanUnloadNow()
{
    return NdrDllCanUnloadNow(&ProxyStubFactoryBuffer);
}

HRESULT WINAPI ProxyStubRegister()
{
    return NdrDllRegisterProxy(proxyModuleHandle, ProxyFileList, ProxyStubClassId());
}

HRESULT WINAPI ProxyStubUnregister()
{
    return NdrDllUnregisterProxy(proxyModuleHandle, ProxyFileList, ProxyStubClassId());
}

ULONG STDMETHODCALLTYPE ProxyStubBufferRelease(IRpcStubBuffer* stubBuffer)
{
    // Must be the buffer that ProxyStubCanUnloadNow queries, or live stubs would not hold the DLL
    // loaded.
    return NdrCStdStubBuffer2_Release(stubBuffer,
                                      reinterpret_cast<IPSFactoryBuffer*>(&ProxyStubFactoryBuffer));
}

int __stdcall ProxyStubIidLookup(const IID* iid, int* index)
{
    // One interface in the file: the search is a single comparison.
    if (std::memcmp(iid, QelAutoUpdateProxyVtblList[0]->header.piid, sizeof(IID)) != 0)
        return 0;
    *index = 0;
    return 1;
}

const CLSID* ProxyStubClassId()
{
    const CInterfaceStubVtbl* firstStub = ProxyFileList[0]->pStubVtblList[0];
    // An empty stub list starts with its null terminator. Here the result is IID_IQelAutoUpdate,
    // doubling as class id.
    return firstStub != nullptr ? firstStub->header.piid : nullptr;
}
