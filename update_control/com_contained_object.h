// The class inside an aggregate: its IUnknown is the outer object's, and its own interfaces are
// those of the class.
#pragma once

#include "platform/windows_api.h"

template <class Base>
class CComContainedObject : public Base {
public:
    // No reference to the outer object is taken: the outer object owns the aggregate.
    explicit CComContainedObject(IUnknown* outer) { this->outerUnknown = outer; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        return this->outerUnknown->QueryInterface(riid, out);
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return this->outerUnknown->AddRef(); }

    ULONG STDMETHODCALLTYPE Release() override { return this->outerUnknown->Release(); }
};
