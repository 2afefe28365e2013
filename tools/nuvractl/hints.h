// What to do next, for each failure that people meet when they register or use a COM DLL.
#pragma once

#include "platform/windows_api.h"

#include <string>

// LoadLibrary's error, told apart by whether the file is there at all.
std::string LoadFailureHint(DWORD loadError, bool fileExists);
std::string MissingEntryPointHint(const char* entryPoint);
// A registration step that returned a failure: the DLL's entry point or the type library's.
std::string RegistrationFailureHint(HRESULT hr);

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
