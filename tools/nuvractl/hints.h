// What to do next, for each failure that people meet when they register or use a COM DLL.
#pragma once

#include "platform/windows_api.h"

#include <string>

// From now on, hints name the package's repair, by its product code, for a registration that is
// missing or changed.
void NamePackageRepair(const std::wstring& productCode);

// LoadLibrary's error, told apart by whether the file is there at all.
std::string LoadFailureHint(DWORD loadError, bool fileExists);
std::string MissingEntryPointHint(const char* entryPoint);
// A registration step that returned a failure: the DLL's entry point or the type library's.
std::string RegistrationFailureHint(HRESULT hr);
// A path that the DLL cannot register, named before anything is written.
std::string PathOutsideCodePageHint();
std::string PathTooLongHint();
std::string FolderGivenHint(const std::string& folder);
// After a failed unregister, for the keys that are left.
std::string LeftoversHint();
// unregister PATH when the class is registered to another file.
std::string UnregisterOtherServerHint();

// The facts that check looks at.
std::string ClassNotRegisteredHint();
std::string OnlyInOtherViewHint();
std::string ServerFileGoneHint();
std::string OtherServerHint();
std::string ChangedEntryHint();
std::string TypeLibraryNotRegisteredHint();
std::string TypeLibraryFileGoneHint();
std::string TypeLibraryLoadHint();
std::string OtherTypeLibraryFileHint();
std::string InterfaceNotRegisteredHint();
std::string MarshalerTookOverHint();
std::string MarshalerWithoutLibraryHint();
// Making the object, calling it, and calling it from another apartment.
std::string ObjectFailureHint(HRESULT hr);
std::string CallFailureHint(HRESULT hr);
