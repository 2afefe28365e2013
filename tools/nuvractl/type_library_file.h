// The type library that a DLL carries: registering it from the file, and removing it by the
// library's own attributes.
#pragma once

#include "common/library_platform.h"
#include "platform/windows_api.h"

#include <string>

struct LibraryIdentity {
    GUID guid = {};
    WORD majorVersion = 0;
    WORD minorVersion = 0;
    LCID locale = 0;
    SYSKIND platform = kLibraryPlatform;  // lookups of other platforms are not this build's
};

// Registers the library that the file carries and says which one it was.
HRESULT RegisterTypeLibraryOf(const std::wstring& path, LibraryIdentity* identity);
// Reads the identity of the library that the file carries without registering it.
HRESULT ReadTypeLibraryOf(const std::wstring& path, LibraryIdentity* identity);
HRESULT UnregisterTypeLibrary(const LibraryIdentity& identity);
// The registered file of the library's entry for identity.platform, as the registry records it
// (TYPE_E_LIBNOTREGISTERED when that entry is not there, whatever other platforms register).
HRESULT RegisteredTypeLibraryPath(const LibraryIdentity& identity, std::wstring* path);

// "win32" or "win64"
const char* PlatformName(SYSKIND platform);

// "{guid} 1.0"
std::string LibraryName(const LibraryIdentity& identity);
