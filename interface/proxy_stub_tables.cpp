#include "interface/proxy_stub_tables.h"

#include "interface/identifiers.h"
#include "interface/proxy_stub_entry.h"

#include <cstddef>

namespace {

// The engine calls every dispatch entry through the stub-function type and ignores a result.
PRPC_STUB_FUNCTION AsStubFunction(LONG(RPC_ENTRY* function)(IRpcStubBuffer*, IRpcChannelBuffer*,
                                                              PRPC_MESSAGE, ULONG*))
{
    return reinterpret_cast<PRPC_STUB_FUNCTION>(reinterpret_cast<void (*)()>(function));
}

// Marks a proxy slot as stubless: the engine supplies the client entry from the format string.
void* const kStublessSlot = reinterpret_cast<void*>(static_cast<INT_PTR>(-1));

}  // namespace

// One descriptor a method: the procedure header, then the return value. The layout follows the
// calling convention: a 64-bit stack slot is 8 bytes and the header's extension carries the
// floating-point argument mask, so the two architectures differ in sizes and offsets only.
#if defined(_WIN64)
const ProcFormatStringLayout ProcFormatString = {
    0,  // pad
    {
        // SetForceUpdateFlag, offset 0
        0x33,                    // handle type FC_AUTO_HANDLE
        0x6C,                    // Oi flags: object, RPC flags present, Oi2, new init routines
        0x00, 0x00, 0x00, 0x00,  // RPC flags
        0x07, 0x00,              // procedure number (vtable slot 7)
        0x10, 0x00,              // stack size: interface pointer and return value, 8 bytes each
        0x00, 0x00,              // constant client buffer size
        0x08, 0x00,              // constant server buffer size
        0x44,                    // interpreter flags: has return, has extension
        0x01,                    // parameter count: the return value
        0x0A,                    // extension size, the floating-point mask included
        0x01,                    // extension flags: new correlation descriptors
        0x00, 0x00,              // client correlation hint
        0x00, 0x00,              // server correlation hint
        0x00, 0x00,              // notify index
        0x00, 0x00,              // floating-point argument mask: none
        0x70, 0x00,              // parameter attributes: out, return, base type
        0x08, 0x00,              // stack offset
        0x08, 0x00,              // FC_LONG (the HRESULT), pad

        // ExecUpdate, offset 32
        0x33,                    // handle type FC_AUTO_HANDLE
        0x6C,                    // Oi flags: object, RPC flags present, Oi2, new init routines
        0x00, 0x00, 0x00, 0x00,  // RPC flags
        0x08, 0x00,              // procedure number (vtable slot 8)
        0x10, 0x00,              // stack size: interface pointer and return value, 8 bytes each
        0x00, 0x00,              // constant client buffer size
        0x08, 0x00,              // constant server buffer size
        0x44,                    // interpreter flags: has return, has extension
        0x01,                    // parameter count: the return value
        0x0A,                    // extension size, the floating-point mask included
        0x01,                    // extension flags: new correlation descriptors
        0x00, 0x00,              // client correlation hint
        0x00, 0x00,              // server correlation hint
        0x00, 0x00,              // notify index
        0x00, 0x00,              // floating-point argument mask: none
        0x70, 0x00,              // parameter attributes: out, return, base type
        0x08, 0x00,              // stack offset
        0x08, 0x00,              // FC_LONG (the HRESULT), pad

        0x00,  // end
    },
};
static_assert(sizeof(ProcFormatString.Format) == 65, "two 32-byte descriptors and an end byte");
#else
const ProcFormatStringLayout ProcFormatString = {
    0,  // pad
    {
        // SetForceUpdateFlag, offset 0
        0x33,                    // handle type FC_AUTO_HANDLE
        0x6C,                    // Oi flags: object, RPC flags present, Oi2, new init routines
        0x00, 0x00, 0x00, 0x00,  // RPC flags
        0x07, 0x00,              // procedure number (vtable slot 7)
        0x08, 0x00,              // stack size: interface pointer and return value
        0x00, 0x00,              // constant client buffer size
        0x08, 0x00,              // constant server buffer size
        0x44,                    // interpreter flags: has return, has extension
        0x01,                    // parameter count: the return value
        0x08,                    // extension size
        0x01,                    // extension flags: new correlation descriptors
        0x00, 0x00,              // client correlation hint
        0x00, 0x00,              // server correlation hint
        0x00, 0x00,              // notify index
        0x70, 0x00,              // parameter attributes: out, return, base type
        0x04, 0x00,              // stack offset
        0x08, 0x00,              // FC_LONG (the HRESULT), pad

        // ExecUpdate, offset 30
        0x33,                    // handle type FC_AUTO_HANDLE
        0x6C,                    // Oi flags: object, RPC flags present, Oi2, new init routines
        0x00, 0x00, 0x00, 0x00,  // RPC flags
        0x08, 0x00,              // procedure number (vtable slot 8)
        0x08, 0x00,              // stack size: interface pointer and return value
        0x00, 0x00,              // constant client buffer size
        0x08, 0x00,              // constant server buffer size
        0x44,                    // interpreter flags: has return, has extension
        0x01,                    // parameter count: the return value
        0x08,                    // extension size
        0x01,                    // extension flags: new correlation descriptors
        0x00, 0x00,              // client correlation hint
        0x00, 0x00,              // server correlation hint
        0x00, 0x00,              // notify index
        0x70, 0x00,              // parameter attributes: out, return, base type
        0x04, 0x00,              // stack offset
        0x08, 0x00,              // FC_LONG (the HRESULT), pad

        0x00,  // end
    },
};
static_assert(sizeof(ProcFormatString.Format) == 61, "two 30-byte descriptors and an end byte");
#endif
static_assert(offsetof(ProcFormatStringLayout, Format) == 2, "16-bit pad before the string");

const TypeFormatStringLayout TypeFormatString = {
    0,                 // pad
    {0x00, 0x00, 0x00}, // no types are described
};
static_assert(offsetof(TypeFormatStringLayout, Format) == 2, "16-bit pad before the string");

// By method number, as the engine reads it. IUnknown's methods and the IDispatch methods have no
// descriptor: the proxy's own IUnknown and the base interface marshal them.
const unsigned short QelAutoUpdateFormatStringOffsets[kQelAutoUpdateMethodCount] = {
    0xFFFF,  // QueryInterface
    0xFFFF,  // AddRef
    0xFFFF,  // Release
    0xFFFF,  // GetTypeInfoCount
    0xFFFF,  // GetTypeInfo
    0xFFFF,  // GetIDsOfNames
    0xFFFF,  // Invoke
    0,                           // SetForceUpdateFlag
    kProcDescriptorSize,         // ExecUpdate
};

const MIDL_STUB_DESC QelAutoUpdateStubDesc = {
    nullptr,                 // RPC interface information
    NdrOleAllocate,          // allocator
    NdrOleFree,              // deallocator
    {nullptr},               // implicit handle information
    nullptr,                 // rundown routines
    nullptr,                 // generic binding routines
    nullptr,                 // expression evaluators
    nullptr,                 // transmit-as routines
    TypeFormatString.Format, // type format string
    1,                       // bounds checking
    0x50002,                 // NDR engine version 5.2
    nullptr,                 // malloc/free structure
    0x600016E,               // compiler version 6.0.366
    nullptr,                 // communication and fault offsets
    nullptr,                 // user-marshal routines
    nullptr,                 // notify routines
    1,                       // flags
    nullptr,                 // character-set routines
    nullptr,                 // proxy/server information
    0,                       // expression information
};

const MIDL_STUBLESS_PROXY_INFO QelAutoUpdateProxyInfo = {
    &QelAutoUpdateStubDesc,                // stub description
    ProcFormatString.Format,               // procedure format string
    QelAutoUpdateFormatStringOffsets,      // format-string offsets by method number
    nullptr,                               // transfer syntax
    0,                                     // syntax count
    nullptr,                               // syntax information
};

const MIDL_SERVER_INFO QelAutoUpdateServerInfo = {
    &QelAutoUpdateStubDesc,                // stub description
    nullptr,                               // server routines: the stub calls the object's vtable
    ProcFormatString.Format,               // procedure format string
    QelAutoUpdateFormatStringOffsets,      // format-string offsets by method number
    nullptr,                               // thunk table
    nullptr,                               // transfer syntax
    0,                                     // syntax count
    nullptr,                               // syntax information
};

QelAutoUpdateProxyVtable QelAutoUpdateProxyVtbl = {
    {
        &QelAutoUpdateProxyInfo,  // stubless proxy information
        &IID_IQelAutoUpdate,      // interface
    },
    {
        reinterpret_cast<void*>(IUnknown_QueryInterface_Proxy),
        reinterpret_cast<void*>(IUnknown_AddRef_Proxy),
        reinterpret_cast<void*>(IUnknown_Release_Proxy),
        nullptr,        // GetTypeInfoCount: forwarded to the IDispatch proxy
        nullptr,        // GetTypeInfo: forwarded
        nullptr,        // GetIDsOfNames: forwarded
        nullptr,        // Invoke: forwarded
        kStublessSlot,  // SetForceUpdateFlag
        kStublessSlot,  // ExecUpdate
    },
};
static_assert(sizeof(QelAutoUpdateProxyVtbl) == (2 + 9) * sizeof(void*), "header and 9 slots");

// By method number, as the engine reads it. No call of IUnknown's methods reaches a stub: their
// entries forward like the IDispatch ones rather than point anywhere undefined.
const PRPC_STUB_FUNCTION QelAutoUpdateDispatchTable[kQelAutoUpdateMethodCount] = {
    NdrStubForwardingFunction,     // QueryInterface
    NdrStubForwardingFunction,     // AddRef
    NdrStubForwardingFunction,     // Release
    NdrStubForwardingFunction,     // GetTypeInfoCount: the IDispatch stub serves it
    NdrStubForwardingFunction,     // GetTypeInfo
    NdrStubForwardingFunction,     // GetIDsOfNames
    NdrStubForwardingFunction,     // Invoke
    AsStubFunction(NdrStubCall2),  // SetForceUpdateFlag, interpreted
    AsStubFunction(NdrStubCall2),  // ExecUpdate, interpreted
};

CInterfaceStubVtbl QelAutoUpdateStubVtbl = {
    {
        &IID_IQelAutoUpdate,                  // interface
        &QelAutoUpdateServerInfo,             // server information
        kQelAutoUpdateMethodCount,            // dispatch table count, IUnknown's methods included
        QelAutoUpdateDispatchTable,           // dispatch table by method number
    },
    {
        // Null entries are the run time's delegating stub-buffer methods.
        nullptr,                 // QueryInterface
        nullptr,                 // AddRef
        ProxyStubBufferRelease,  // Release
        nullptr,                 // Connect
        nullptr,                 // Disconnect
        nullptr,                 // Invoke
        nullptr,                 // IsIIDSupported
        nullptr,                 // CountRefs
        nullptr,                 // DebugServerQueryInterface
        nullptr,                 // DebugServerRelease
    },
};
static_assert(sizeof(QelAutoUpdateStubVtbl) == (4 + 10) * sizeof(void*), "header and 10 slots");

CInterfaceProxyVtbl* QelAutoUpdateProxyVtblList[] = {
    reinterpret_cast<CInterfaceProxyVtbl*>(&QelAutoUpdateProxyVtbl),
    nullptr,
};

CInterfaceStubVtbl* QelAutoUpdateStubVtblList[] = {
    &QelAutoUpdateStubVtbl,
    nullptr,
};

const PCInterfaceName QelAutoUpdateInterfaceNames[] = {
    "IQelAutoUpdate",
    nullptr,
};

const IID* QelAutoUpdateDelegatedIids[] = {
    &IID_IDispatch,
    nullptr,
};

const ProxyFileInfo QelAutoUpdateProxyFileInfo = {
    QelAutoUpdateProxyVtblList,  // proxy vtables
    QelAutoUpdateStubVtblList,   // stub vtables
    QelAutoUpdateInterfaceNames, // interface names
    QelAutoUpdateDelegatedIids,  // delegated base interfaces
    ProxyStubIidLookup,          // IID lookup
    1,                           // table size: interfaces in the file
    2,                           // table version
    nullptr,                     // asynchronous IID lookup
    0,                           // filler
    0,                           // filler
    0,                           // filler
};
#if defined(_WIN64)
static_assert(sizeof(ProxyFileInfo) == 10 * sizeof(void*),
              "five pointers, two 16-bit counts padded to a pointer's width, four pointer-wide words");
#else
static_assert(sizeof(ProxyFileInfo) == 9 * sizeof(void*) + 2 * sizeof(unsigned short),
              "five pointers, two 16-bit counts, four pointer-wide words");
#endif

const ProxyFileInfo* ProxyFileList[] = {
    &QelAutoUpdateProxyFileInfo,
    nullptr,
};

CStdPSFactoryBuffer ProxyStubFactoryBuffer = {nullptr, 0, nullptr, 0};
static_assert(sizeof(CStdPSFactoryBuffer) == 4 * sizeof(void*), "four pointer-sized words");

HINSTANCE proxyModuleHandle = nullptr;
