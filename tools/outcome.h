// The outcomes of the tools (nuvractl with each of its commands, sample_client, registry_harvest)
// and the one failure type they carry. Each outcome has one row in outcome.cpp: its exit code and
// its hint; a new outcome is a new row there.
#pragma once

#include "platform/windows_api.h"

#include <string>
#include <utility>

// The exit codes. 3 to 5 are regsvr32's, so that scripts written for it keep working.
enum ExitCode : int {
    kExitSuccess = 0,      // everything held (a warning does not change it)
    kExitFault = 1,        // check or sample_client found a fault; manifest: the DLL lacks what a
                           // manifest needs; registry_harvest: a step failed
    kExitUsage = 2,        // the command line is not understood, also no command at all
    kExitNotLoaded = 3,    // the file does not load, or is a folder
    kExitNoAssembly = 3,   // sample_client: nuvra's assembly is not in its activation context
    kExitNoEntryPoint = 4, // the file lacks DllRegisterServer or DllUnregisterServer
    kExitStepFailed = 5,   // a registration step failed, or the path is one the DLL cannot
                           // register; manifest: the registration in the scratch key failed
    kExitNotWritten = 6,   // manifest --out FILE could not be written, or is the DLL itself
};

enum class Outcome {
    kSucceeded,
    kFaultsFound,  // a check ended having reported faults
    kUsage,
    kHarvestStepFailed,
    kComNotStarted,
    // The file given.
    kFolderGiven,  // subject: the folder
    kNoSuchFile,
    kNotLoaded,  // hr: LoadLibrary's error; refined by it below
    kWrongMachine,
    kDependencyMissing,
    kDependencyDiffers,
    kInitializationRefused,
    kReadingDenied,
    kNoEntryPoint,  // subject: the entry point's name
    kPathOutsideCodePage,
    kPathTooLong,
    // register and unregister.
    kRegistrationFailed,  // refined by the HRESULT below
    kNeedsAdministrator,
    kNoReadableTypeLibrary,
    kRegisteredToOtherFile,
    kKeysLeft,
    kLibraryWasElsewhere,  // subject: the file the library was registered from
    // check.
    kClassNotRegistered,
    kOnlyInOtherView,
    kServerFileGone,
    kOtherServer,
    kChangedEntry,
    kTypeLibraryNotRegistered,
    kPackageTypeLibraryGone,
    kTypeLibraryFileGone,
    kTypeLibraryDoesNotLoad,
    kOtherTypeLibraryFile,
    kOtherPlatformTypeLibrary,
    kInterfaceNotRegistered,
    kMarshalerTookOver,
    kMarshalerWithoutLibrary,
    kObjectFailed,  // refined by the HRESULT below
    kServerDoesNotLoad,
    kNotTheServer,
    kCallFailed,  // refined by the HRESULT below
    // manifest.
    kNoVersionResource,
    kUnnamedMachine,
    kNoTypeLibrary,
    kScratchTypeLibraryFailed,
    kScratchRegistrationFailed,
    kNoScratchKey,
    kManifestNotWritten,
    kOutIsTheDll,
    kInterfaceIncomplete,
    kForeignProxyStub,
    kUnmanifestedThreadingModel,
    kNoServedClass,
    kHelpOutsideFolder,
    // sample_client, without registration.
    kNotInActivationContext,
    kAssemblyObjectFailed,
    kProgIdOfAnotherClass,
    kAssemblyCallFailed,
    kAssemblyProxyStubMissing,
};

// A step that did not hold: the kind of outcome, the fact in words, its HRESULT, and what the
// hint names (a folder, an entry point, a file), when it names anything.
struct Failure {
    Outcome outcome = Outcome::kSucceeded;
    std::string fact;
    HRESULT hr = S_OK;
    std::string subject;
};

// What sets a registration right again: nuvractl's own command, or the repair of the package
// that installed the DLL (a registration of nuvractl's own would then differ from the
// package's, and the package's repair would undo it).
struct Repair {
    std::wstring packageProductCode;  // empty: the DLL was not installed by the package
};

// The outcome as its row says it, after the refinement by HRESULT and by the repair.
Outcome Refined(Outcome outcome, HRESULT hr, const Repair& repair);
ExitCode ExitCodeOf(Outcome outcome);
// What to do next; empty for an outcome without a hint.
std::string HintOf(const Failure& failure, const Repair& repair);

// Fills *failure and answers false, for a step that stops there.
inline bool Fail(Failure* failure, Failure what)
{
    *failure = std::move(what);
    return false;
}
