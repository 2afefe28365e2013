// A controlling object of the test's own for aggregating an inner object. Its AddRef and Release
// answer its count plus a mark, and one identifier gets a result of its own, so that a result
// passed on unchanged can be told from one made up on the way.
#pragma once

#include "platform/windows_api.h"

class OuterObject : public IUnknown {
public:
    static constexpr ULONG kMark = 1000;
    static const IID kMarkedInterface;
    static constexpr HRESULT kMarkedResult = static_cast<HRESULT>(0x8004ABCD);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        ++queryCalls;
        lastOut = out;
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualGUID(riid, kMarkedInterface))
            return kMarkedResult;
        if (inner == nullptr)
            return E_NOINTERFACE;
        return inner->QueryInterface(riid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count + kMark; }
    ULONG STDMETHODCALLTYPE Release() override { return --count + kMark; }

    ULONG count = 1;  // the test's own reference; the object lives on the test's stack
    int queryCalls = 0;
    void** lastOut = nullptr;
    IUnknown* inner = nullptr;  // the non-delegating IUnknown of the aggregated object
};

inline const IID OuterObject::kMarkedInterface = {
    0x6d1c52a0, 0x3b1e, 0x4c7a, {0x9a, 0x51, 0x10, 0x2f, 0x7e, 0x44, 0x21, 0x0b}};

// Counts still held on an object: one AddRef and one Release leave it as it was.
inline ULONG ReferenceCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}
