/*
 * Answers QueryInterface from a class's interface map, handing out the matching interface with a
 * reference already added.
 */
#include "update_control/interface_map.h"

#include "module/failure_helpers.h"

HRESULT InterfaceMapQuery(void* object, const InterfaceMapEntry* map, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    const InterfaceMapEntry* row = map;
    if (IsSameGuid(riid, IID_IUnknown)) {
        // For IUnknown row stays at the first entry; an empty map has none to give.
        if (row->interfaceId == nullptr)
            return E_NOINTERFACE;
    } else {
        while (row->interfaceId != nullptr && !IsSameGuid(*row->interfaceId, riid))
            ++row;
        if (row->interfaceId == nullptr)
            return E_NOINTERFACE;
    }
    // Relies on each mapped interface beginning with IUnknown's slots.
    IUnknown* found = reinterpret_cast<IUnknown*>(static_cast<char*>(object) + row->offset);
    found->AddRef();
    *out = found;
    return S_OK;
}
