// The interface map of a COM class and the one QueryInterface that walks it.
#pragma once

#include "module/failure_helpers.h"
#include "platform/windows_api.h"

struct InterfaceMapEntry {
    const IID* interfaceId;  // null ends the map
    DWORD_PTR offset;        // of the interface from the start of the class
};

// The adjustment from a class to one of its interfaces. The cast of a made-up address shows it;
// nothing is read through the address.
template <class Class, class Interface>
DWORD_PTR InterfaceOffset()
{
    constexpr DWORD_PTR kAnyAddress = 0x1000;
    Class* object = reinterpret_cast<Class*>(kAnyAddress);
    return reinterpret_cast<DWORD_PTR>(static_cast<Interface*>(object)) - kAnyAddress;
}

// IUnknown is answered with the first row's interface, so every identity of an object is one
// pointer. The AddRef goes through the interface found: on a contained part it counts at the
// outer object.
HRESULT InterfaceMapQuery(void* object, const InterfaceMapEntry* map, REFIID riid, void** out);

// The request that a kind of object gets on every use, answered without the walk and with the
// object's own AddRef called directly: `expected` is IUnknown or the class's primary interface
// (Base::PrimaryInterface, the first row of its map), both of which yield that interface. False,
// with nothing done, for any other request.
template <class Base, class Object>
bool QueryExpectedInterface(Object* object, REFIID expected, REFIID riid, void** out)
{
    if (!IsSameGuid(riid, expected))
        return false;
    *out = static_cast<typename Base::PrimaryInterface*>(object);
    object->Object::AddRef();
    return true;
}
