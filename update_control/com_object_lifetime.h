// The lifetime steps that an object owning itself by its reference count shares, plain or
// aggregated: handing it out once made, and its last Release.
#pragma once

#include "platform/windows_api.h"

// A creator's last step. A null object is an allocation that failed: nothing was made. Otherwise
// the object's QueryInterface gives the caller the one reference (count 1), or the object is
// destroyed again and that result passed on.
template <class Object>
HRESULT HandOutNewObject(Object* object, REFIID riid, void** out)
{
    if (object == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, out);
    if (hr != S_OK)
        delete object;
    return hr;
}

// Release on the object's own count; the last reference destroys it.
template <class Object>
ULONG ReleaseOwnReference(Object* object)
{
    const LONG count = object->InternalRelease();
    if (count == 0)
        delete object;
    return static_cast<ULONG>(count);
}
