// The type library that a DLL carries: registering it from the file, and removing it by the
// library's own attributes.
#pragma once

#include "platform/windows_api.h"

#include <string>

struct LibraryIdentity {
    GUID guid = {};
    WORD majorVersion = 0;
    WORD minorVersion = 0;
    LCID locale = 0;
    SYSKIND platform = SYS_WIN32;
};

// Registers the library that the file carries and says which one it was.
HRESULT RegisterTypeLibraryOf(const std::wstring& path, LibraryIdentity* identity);
// Reads the identity of the library that the file carries without registering it.
HRESULT ReadTypeLibraryOf(const std::wstring& path, LibraryIdentity* identity);
HRESULT UnregisterTypeLibrary(const LibraryIdentity& identity);
// The registered file of the library, as the registry records it (TYPE_E_LIBNOTREGISTERED when
// it is not registered).
HRESULT RegisteredTypeLibraryPath(const LibraryIdentity& identity, std::wstring* path);

// "{guid} 1.0"
std::string LibraryName(const LibraryIdentity& identity);
