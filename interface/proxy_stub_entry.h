// The proxy/stub's turns in the module's entry points, and the routines the NDR engine calls back.
#pragma once

#include "platform/rpc_proxy_api.h"

BOOL WINAPI ProxyStubDllMain(HINSTANCE instance, DWORD reason, void* reserved);
HRESULT WINAPI ProxyStubGetClassObject(REFCLSID classId, REFIID riid, void** out);
HRESULT WINAPI ProxyStubCanUnloadNow();
HRESULT WINAPI ProxyStubRegister();
HRESULT WINAPI ProxyStubUnregister();

// The stub buffer's Release: the run time counts the stub against the factory buffer.
ULONG STDMETHODCALLTYPE ProxyStubBufferRelease(IRpcStubBuffer* stubBuffer);

// Finds an interface of the proxy file by IID: returns 1 and sets *index, or returns 0.
int __stdcall ProxyStubIidLookup(const IID* iid, int* index);

// The proxy/stub factory's class id: the IID in the first stub vtable of the first proxy file.
const CLSID* ProxyStubClassId();
