// What nuvra.dll registers, as its clients know it: the class, its ProgIDs, its interface and
// the type library's version.
#pragma once

#include "interface/identifiers.h"

constexpr wchar_t kProgId[] = L"Nuvra.QelAutoUpdate.1";
constexpr wchar_t kIndependentProgId[] = L"Nuvra.QelAutoUpdate";
constexpr wchar_t kThreadingModel[] = L"Apartment";
constexpr WORD kLibraryMajorVersion = 1;
constexpr WORD kLibraryMinorVersion = 0;

// The DLL's proxy/stub factory takes the interface's IID as its class id.
inline const CLSID& ProxyStubClassId()
{
    return IID_IQelAutoUpdate;
}

// What RegisterTypeLib writes as the proxy/stub of a dual interface.
constexpr CLSID kTypeLibraryMarshaler = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
