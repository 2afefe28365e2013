// The interpreted proxy/stub of IQelAutoUpdate: the tables that the RPC run time's NDR engine
// reads to build proxies and stubs. Nothing here is code of our own for the interface.
#pragma once

#include "platform/rpc_proxy_api.h"

// IUnknown's three methods, IDispatch's four, then SetForceUpdateFlag and ExecUpdate.
constexpr unsigned kQelAutoUpdateMethodCount = 9;
// A method's descriptor: 30 bytes, or 32 on x86-64, whose header extension adds the
// floating-point argument mask. Two descriptors and the end byte make the string.
#if defined(_WIN64)
constexpr unsigned kProcDescriptorSize = 32;
#else
constexpr unsigned kProcDescriptorSize = 30;
#endif
constexpr unsigned kProcFormatStringSize = 2 * kProcDescriptorSize + 1;
constexpr unsigned kTypeFormatStringSize = 3;

struct QelAutoUpdateProxyVtable {
    CInterfaceProxyHeader header;
    void* Vtbl[kQelAutoUpdateMethodCount];
};

struct ProcFormatStringLayout {
    short Pad;
    unsigned char Format[kProcFormatStringSize];
};

struct TypeFormatStringLayout {
    short Pad;
    unsigned char Format[kTypeFormatStringSize];
};

// The NDR engine completes the delegated and stubless slots in place: these stay writable.
extern QelAutoUpdateProxyVtable QelAutoUpdateProxyVtbl;
extern CInterfaceStubVtbl QelAutoUpdateStubVtbl;
extern CInterfaceProxyVtbl* QelAutoUpdateProxyVtblList[];
extern CInterfaceStubVtbl* QelAutoUpdateStubVtblList[];

extern const PCInterfaceName QelAutoUpdateInterfaceNames[];
extern const IID* QelAutoUpdateDelegatedIids[];
// The engine indexes both by method number, IUnknown's included: each holds an entry for every
// method, so that every index it uses lies inside the array.
extern const PRPC_STUB_FUNCTION QelAutoUpdateDispatchTable[kQelAutoUpdateMethodCount];
extern const unsigned short QelAutoUpdateFormatStringOffsets[kQelAutoUpdateMethodCount];
extern const ProcFormatStringLayout ProcFormatString;
extern const TypeFormatStringLayout TypeFormatString;
extern const MIDL_STUB_DESC QelAutoUpdateStubDesc;
extern const MIDL_STUBLESS_PROXY_INFO QelAutoUpdateProxyInfo;
extern const MIDL_SERVER_INFO QelAutoUpdateServerInfo;
extern const ProxyFileInfo QelAutoUpdateProxyFileInfo;

// Null-terminated; the form every NDR entry takes.
extern const ProxyFileInfo* ProxyFileList[];

// The run time keeps the proxy/stub factory's state and reference count here.
extern CStdPSFactoryBuffer ProxyStubFactoryBuffer;

// The instance handle DllMain received on attach; null before.
extern HINSTANCE proxyModuleHandle;
