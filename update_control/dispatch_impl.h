// The IDispatch half of a dual interface. This version answers E_NOTIMPL until the type library
// serves it.
#pragma once

#include "platform/windows_api.h"

class CComTypeInfoHolder;

template <class Interface, const IID* interfaceId, const GUID* libraryId, WORD majorVersion,
          WORD minorVersion, class TypeInfoHolder>
class IDispatchImpl : public Interface {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};
