// The RPC run time's proxy/stub declarations: the table layouts its NDR engine reads and the
// entries that interpret them.
#pragma once

#include "platform/windows_api.h"

// The proxy header then carries the pointer to the stubless proxy information.
#ifndef USE_STUBLESS_PROXY
#define USE_STUBLESS_PROXY
#endif

// The SDK declares these two vtable layouts only for C; the stub vtable embeds the first by
// value and the factory buffer points at the second.
struct IRpcStubBufferVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(IRpcStubBuffer* This, REFIID riid, void** object);
    ULONG(STDMETHODCALLTYPE* AddRef)(IRpcStubBuffer* This);
    ULONG(STDMETHODCALLTYPE* Release)(IRpcStubBuffer* This);
    HRESULT(STDMETHODCALLTYPE* Connect)(IRpcStubBuffer* This, IUnknown* server);
    void(STDMETHODCALLTYPE* Disconnect)(IRpcStubBuffer* This);
    HRESULT(STDMETHODCALLTYPE* Invoke)(IRpcStubBuffer* This, RPCOLEMESSAGE* message,
                                       IRpcChannelBuffer* channel);
    IRpcStubBuffer*(STDMETHODCALLTYPE* IsIIDSupported)(IRpcStubBuffer* This, REFIID riid);
    ULONG(STDMETHODCALLTYPE* CountRefs)(IRpcStubBuffer* This);
    HRESULT(STDMETHODCALLTYPE* DebugServerQueryInterface)(IRpcStubBuffer* This, void** object);
    void(STDMETHODCALLTYPE* DebugServerRelease)(IRpcStubBuffer* This, void* object);
};
static_assert(sizeof(IRpcStubBufferVtbl) == 10 * sizeof(void*), "ten stub buffer methods");

struct IPSFactoryBufferVtbl;

#include <rpcproxy.h>
