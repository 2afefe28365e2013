// The IDispatch half of a dual interface T, served from the type information of the registered
// type library. One Holder per instantiation is shared by every object of the module.
#pragma once

#include "platform/windows_api.h"
#include "update_control/type_info_holder.h"

template <class T, const IID* piid, const GUID* plibid, WORD major, WORD minor, class Holder>
class IDispatchImpl : public T {
public:
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 1;  // whether or not the type information can be loaded
        return S_OK;
    }

    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** out) override
    {
        return typeInfoHolder.GetTypeInfo(index, locale, out);
    }

    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale,
                             DISPID* ids) override
    {
        return typeInfoHolder.GetIDsOfNames(riid, names, nameCount, locale, ids);
    }

    // The instance is this interface pointer: for an aggregated object the contained part, so
    // that the call lands in its own slots.
    STDMETHOD(Invoke)(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) override
    {
        return typeInfoHolder.Invoke(static_cast<T*>(this), member, riid, locale, flags, params,
                                     result, exception, argError);
    }

    static Holder typeInfoHolder;
};

template <class T, const IID* piid, const GUID* plibid, WORD major, WORD minor, class Holder>
Holder IDispatchImpl<T, piid, plibid, major, minor, Holder>::typeInfoHolder = {
    piid, plibid, major, minor, nullptr, 0, nullptr, 0};
