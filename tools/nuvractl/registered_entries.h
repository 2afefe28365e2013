// What a registration of a DLL wrote, read back from below a stand-in for HKEY_CLASSES_ROOT as
// the entries of the DLL's file in an assembly manifest: each class that the DLL serves (other
// than its proxy/stub), each type library in the DLL, and each interface that the DLL's own
// proxy/stub marshals.
#pragma once

#include "tools/nuvractl/assembly_description.h"
#include "tools/outcome.h"

#include "platform/windows_api.h"

#include <string>

bool ReadRegisteredEntries(HKEY classesRoot, const std::wstring& dllPath,
                           AssemblyDescription* assembly, Failure* failure);

// The manifest's spelling of a registered threading model; false for one a manifest cannot
// carry. An empty one stays empty.
bool ManifestThreadingModel(const std::wstring& registered, std::wstring* threadingModel);

// A registered HELPDIR as the manifest gives it, relative to the DLL's folder; false when it
// lies outside that folder, which a manifest cannot name.
bool HelpFolderWithin(const std::wstring& registered, const std::wstring& dllFolder,
                      std::wstring* relative);

// The manifest's flags of a type library from its registered FLAGS (hexadecimal); the flag that
// says the library was loaded from a file is how it was read, not what it is, and is left out.
std::wstring ManifestLibraryFlags(const std::wstring& registered);
