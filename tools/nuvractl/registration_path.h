// How nuvra.dll will name a file in the registry: its path in the ANSI code page, exactly, in
// fewer than MAX_PATH bytes; the short form of the path when the long one has characters that
// the code page lacks. Registering a path that fits neither way fails in the DLL, so nuvractl
// names the reason before anything is written.
#pragma once

#include <string>

enum class PathFit {
    kFits,           // registered as it is
    kShortFormFits,  // registered by its short (8.3) form
    kNoAnsiForm,     // neither form converts: the DLL refuses with 0x80070459
    kTooLong,        // MAX_PATH or more: the DLL refuses with 0x8007007A
};

struct RegistrationPath {
    PathFit fit = PathFit::kFits;
    std::wstring registeredAs;  // the form the registry will hold, for kFits and kShortFormFits
};

RegistrationPath PathAsRegistrationNamesIt(const std::wstring& path);
