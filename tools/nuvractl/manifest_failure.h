// Why nuvractl manifest could not describe a DLL: the fact, its HRESULT, what to do next, and the
// exit code that says which kind of failure it was.
#pragma once

#include "platform/windows_api.h"

#include <string>

struct ManifestFailure {
    int exitCode = 0;
    std::string fact;
    HRESULT hr = S_OK;
    std::string hint;
};

// Fills the failure and answers false, for the reader that stops there.
inline bool Fail(ManifestFailure* failure, int exitCode, HRESULT hr, const std::string& fact,
                 const std::string& hint)
{
    *failure = ManifestFailure{exitCode, fact, hr, hint};
    return false;
}

// nuvractl manifest's exit codes; 2 to 5 mean what they mean for register.
enum ManifestExitCode : int {
    kManifestWritten = 0,
    kManifestIncomplete = 1,         // the registration lacks what a manifest needs
    kManifestUsage = 2,
    kManifestNotLoaded = 3,          // the file does not load
    kManifestNoEntryPoint = 4,       // the file has no DllRegisterServer
    kManifestRegistrationFailed = 5, // the type library's registration or DllRegisterServer
    kManifestNotWritten = 6,         // --out FILE could not be written, or is the DLL itself
};
