#include "tools/outcome.h"

#include "common/utf8_text.h"

#include <initializer_list>

namespace {

// A hint names what sets things right with these words, which outcome.h's Repair fills in:
// {repair}         the command that registers nuvra.dll again, or the package's repair
// {register-file}  the command that registers a file of the user's; the package's repair puts
//                  its own file back
// {subject}        what the failure names
struct OutcomeRow {
    Outcome outcome;
    ExitCode exitCode;
    const char* hint;  // null: none
};

#if defined(_WIN64)
#define NUVRA_OWN_BITS "64-bit"
#define NUVRA_OTHER_BITS "32-bit"
#define NUVRA_OTHER_FOLDER "bin"
#else
#define NUVRA_OWN_BITS "32-bit"
#define NUVRA_OTHER_BITS "64-bit"
#define NUVRA_OTHER_FOLDER "bin64"
#endif

const OutcomeRow kRows[] = {
    {Outcome::kSucceeded, kExitSuccess, nullptr},
    {Outcome::kFaultsFound, kExitFault, nullptr},
    {Outcome::kUsage, kExitUsage, nullptr},
    {Outcome::kHarvestStepFailed, kExitFault, nullptr},
    {Outcome::kComNotStarted, kExitStepFailed,
     "the system is short of resources or COM is damaged: close other programs, and restart "
     "Windows if it persists"},

    {Outcome::kFolderGiven, kExitNotLoaded,
     "give the DLL in it as PATH, for example \"{subject}\\nuvra.dll\""},
    {Outcome::kNoSuchFile, kExitNotLoaded,
     "there is no such file: check the path (without PATH, nuvractl uses the nuvra.dll beside "
     "nuvractl.exe)"},
    {Outcome::kNotLoaded, kExitNotLoaded,
     "check that the file is a complete, " NUVRA_OWN_BITS " nuvra.dll"},
    {Outcome::kWrongMachine, kExitNotLoaded,
#if defined(_WIN64)
     "it is not a 64-bit DLL: this nuvractl is 64-bit, like the regsvr32 in System32, and loads "
     "64-bit DLLs only; the 32-bit nuvra.dll (in bin) needs the 32-bit nuvractl beside it, and a "
     "file that is no DLL cannot be registered"},
#else
     "it is not a 32-bit DLL: this nuvractl is 32-bit, like the regsvr32 in SysWOW64, and loads "
     "32-bit DLLs only; the 64-bit nuvra.dll (in bin64) needs the 64-bit nuvractl beside it, and "
     "a file that is no DLL cannot be registered"},
#endif
    {Outcome::kDependencyMissing, kExitNotLoaded,
     "a DLL that it depends on is missing: put that DLL beside it or on the PATH"},
    {Outcome::kDependencyDiffers, kExitNotLoaded,
     "a DLL that it depends on lacks a function it imports: a different version of that DLL is "
     "installed"},
    {Outcome::kInitializationRefused, kExitNotLoaded,
     "its initialization (DllMain) refused to load it"},
    {Outcome::kReadingDenied, kExitNotLoaded,
     "reading the file is not allowed: check its permissions, or run from an elevated prompt"},
    {Outcome::kNoEntryPoint, kExitNoEntryPoint,
     "the file is not a self-registering COM server (it exports no {subject}): is it the right "
     "file?"},
    {Outcome::kPathOutsideCodePage, kExitStepFailed,
     "move nuvra.dll to a folder whose path has only characters of the ANSI code page, or let "
     "the volume keep short (8.3) names for its folders"},
    {Outcome::kPathTooLong, kExitStepFailed, "move nuvra.dll to a folder with a shorter path"},

    {Outcome::kRegistrationFailed, kExitStepFailed,
     "the DLL could not register itself for the reason above, and what this call wrote was "
     "taken back; `nuvractl check` shows what is registered"},
    {Outcome::kNeedsAdministrator, kExitStepFailed,
     "writing to HKEY_CLASSES_ROOT needs administrator rights: run from an elevated prompt (Run "
     "as administrator)"},
    {Outcome::kNoReadableTypeLibrary, kExitStepFailed,
     "the file carries no readable type library: is it nuvra.dll, and complete?"},
    {Outcome::kRegisteredToOtherFile, kExitSuccess,
     "the registration was that file's: register the copy you mean to keep with nuvractl "
     "register --typelib PATH"},
    {Outcome::kKeysLeft, kExitSuccess,
     "these keys stay until the cause above is dealt with; `nuvractl check` shows what each "
     "still does"},
    {Outcome::kLibraryWasElsewhere, kExitSuccess,
     "register it from that file again: nuvractl register --typelib \"{subject}\""},

    {Outcome::kClassNotRegistered, kExitFault, "register the DLL: {repair}"},
    {Outcome::kOnlyInOtherView, kExitSuccess,
#if defined(_WIN64)
     "this is the 64-bit DLL, for 64-bit clients; the registration found is for 32-bit clients, "
     "which need nuvra.dll from bin: register this one with the 64-bit tools "
     "(C:\\Windows\\System32\\regsvr32.exe) or {repair}"},
#else
     "this is the 32-bit DLL; a 64-bit client needs nuvra.dll from bin64, registered by a 64-bit "
     "tool where 32-bit clients do not look: for 32-bit clients use the 32-bit tools in SysWOW64 "
     "(C:\\Windows\\SysWOW64\\regsvr32.exe) or {repair}"},
#endif
    {Outcome::kServerFileGone, kExitFault,
     "the class is registered but its server file is gone: put nuvra.dll back there, or "
     "register the copy you have with {register-file}"},
    {Outcome::kOtherServer, kExitFault,
     "the class is registered to another copy of the DLL: register this one with nuvractl "
     "register --typelib PATH, or check the registered one without PATH"},
    {Outcome::kChangedEntry, kExitFault,
     "the entry is not what the DLL writes: set it right with {repair}"},
    {Outcome::kTypeLibraryNotRegistered, kExitFault,
     "regsvr32 and DllRegisterServer leave the type library out, and scripts need it to call "
     "methods by name: {repair}"},
    {Outcome::kPackageTypeLibraryGone, kExitFault,
     "the package registers the type library, which scripts need to call methods by name, and "
     "its registration is gone: {repair}"},
    {Outcome::kTypeLibraryFileGone, kExitFault,
     "the type library is registered but its file is gone: register it from the file you have "
     "with {register-file}"},
    {Outcome::kTypeLibraryDoesNotLoad, kExitFault,
     "the registered file carries no loadable type library: register the right file with "
     "{register-file}"},
    {Outcome::kOtherTypeLibraryFile, kExitSuccess,
     "the type library comes from another file than the server: register both from one file "
     "with {register-file}"},
    {Outcome::kOtherPlatformTypeLibrary, kExitSuccess,
     "only the other build's type library is registered, which this platform's clients load in "
     "the place of their own: register this build's with {register-file}"},
    {Outcome::kInterfaceNotRegistered, kExitFault,
     "calls from another apartment or process cannot be marshalled: {repair}"},
    {Outcome::kMarshalerTookOver, kExitSuccess,
     "the type library was registered after the server, which hands the interface to the "
     "type-library marshaler; {repair} registers the library first and the proxy/stub last"},
    {Outcome::kMarshalerWithoutLibrary, kExitFault,
     "the type-library marshaler took over the interface, and the type library is not there "
     "for it: {repair}"},
    {Outcome::kObjectFailed, kExitFault,
     "the server refused to make the object: set its registration right with {repair}"},
    {Outcome::kServerDoesNotLoad, kExitFault,
     "the registered server file does not load: nuvractl register PATH on it says why"},
    {Outcome::kNotTheServer, kExitFault,
     "the registered file is not the nuvra.dll that serves this class: register the right one "
     "with {register-file}"},
    {Outcome::kCallFailed, kExitFault,
     "the object answered with a failure: set its registration right with {repair}"},

    {Outcome::kNoVersionResource, kExitFault,
     "an assembly's version is the DLL's file version: give the DLL a VERSIONINFO resource"},
    {Outcome::kUnnamedMachine, kExitFault, "build the DLL for x86, x64 or ARM64"},
    {Outcome::kNoTypeLibrary, kExitFault,
     "a manifest names the type library that scripts and marshalling need: embed it as "
     "resource TYPELIB 1"},
    {Outcome::kScratchTypeLibraryFailed, kExitStepFailed,
     "the registration is made only to be read back, below HKEY_CURRENT_USER: check that the "
     "type library is complete"},
    {Outcome::kScratchRegistrationFailed, kExitStepFailed,
     "the registration is made only to be read back, below HKEY_CURRENT_USER, and needs no "
     "administrator: the DLL itself refused it"},
    {Outcome::kNoScratchKey, kExitStepFailed,
     "the DLL's registration is read back from there: check that the user may write below "
     "HKEY_CURRENT_USER\\Software"},
    {Outcome::kManifestNotWritten, kExitNotWritten,
     "check that the folder exists and that the file may be replaced"},
    {Outcome::kOutIsTheDll, kExitNotWritten,
     "name another file, such as nuvra.manifest beside the DLL"},
    {Outcome::kInterfaceIncomplete, kExitFault,
     "a manifest names each interface by its IID, its name and its proxy/stub class: register "
     "it with all three"},
    {Outcome::kForeignProxyStub, kExitFault,
     "the manifest can name only the DLL's own proxy/stub: register the type library first and "
     "the DLL's proxy/stub last"},
    {Outcome::kUnmanifestedThreadingModel, kExitFault,
     "register Apartment, Free, Both or Neutral"},
    {Outcome::kNoServedClass, kExitFault,
     "is the file a COM server whose DllRegisterServer registers its classes?"},
    {Outcome::kHelpOutsideFolder, kExitFault,
     "a manifest names the help folder relative to the DLL: put the help files beside the DLL "
     "or below its folder"},

    {Outcome::kNotInActivationContext, kExitNoAssembly,
     "put nuvra.manifest beside the program, with nuvra.dll (nuvractl manifest --out "
     "nuvra.manifest writes it); its assemblyIdentity must be the one that the program's own "
     "manifest depends on"},
    {Outcome::kAssemblyObjectFailed, kExitFault,
     "put nuvra.manifest beside the program, with nuvra.dll (nuvractl manifest --out "
     "nuvra.manifest writes it); its assemblyIdentity must be the one that the program's own "
     "manifest depends on"},
    {Outcome::kProgIdOfAnotherClass, kExitFault,
     "the manifest's comClass names both ProgIDs of the class"},
    {Outcome::kAssemblyCallFailed, kExitFault,
     "calls by name need the manifest's typelib element, and calls from another apartment its "
     "comInterfaceProxyStub"},
    {Outcome::kAssemblyProxyStubMissing, kExitFault,
     "the manifest's comInterfaceProxyStub names nuvra.dll's proxy/stub"},
};

bool IsWin32Error(HRESULT hr, std::initializer_list<DWORD> errors)
{
    for (const DWORD error : errors) {
        if (hr == HRESULT_FROM_WIN32(error))
            return true;
    }
    return false;
}

bool IsOneOf(HRESULT hr, std::initializer_list<HRESULT> codes)
{
    for (const HRESULT code : codes) {
        if (hr == code)
            return true;
    }
    return false;
}

// An outcome whose cause the HRESULT tells more exactly, or whose hint depends on who installed
// the DLL; the first rule that holds wins, and the refined outcome is refined again.
struct Refinement {
    Outcome from;
    bool (*holds)(HRESULT hr, const Repair& repair);
    Outcome to;
};

const Refinement kRefinements[] = {
    {Outcome::kNotLoaded,
     [](HRESULT hr, const Repair&) {
         return IsWin32Error(hr, {ERROR_BAD_EXE_FORMAT, ERROR_EXE_MACHINE_TYPE_MISMATCH});
     },
     Outcome::kWrongMachine},
    {Outcome::kNotLoaded,
     [](HRESULT hr, const Repair&) { return IsWin32Error(hr, {ERROR_MOD_NOT_FOUND}); },
     Outcome::kDependencyMissing},
    {Outcome::kNotLoaded,
     [](HRESULT hr, const Repair&) { return IsWin32Error(hr, {ERROR_PROC_NOT_FOUND}); },
     Outcome::kDependencyDiffers},
    {Outcome::kNotLoaded,
     [](HRESULT hr, const Repair&) { return IsWin32Error(hr, {ERROR_DLL_INIT_FAILED}); },
     Outcome::kInitializationRefused},
    {Outcome::kNotLoaded,
     [](HRESULT hr, const Repair&) { return IsWin32Error(hr, {ERROR_ACCESS_DENIED}); },
     Outcome::kReadingDenied},
    {Outcome::kRegistrationFailed,
     [](HRESULT hr, const Repair&) {
         return IsOneOf(hr, {E_ACCESSDENIED, TYPE_E_REGISTRYACCESS,
                             HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)});
     },
     Outcome::kNeedsAdministrator},
    {Outcome::kRegistrationFailed,
     [](HRESULT hr, const Repair&) { return IsOneOf(hr, {TYPE_E_CANTLOADLIBRARY, TYPE_E_INVDATAREAD}); },
     Outcome::kNoReadableTypeLibrary},
    {Outcome::kObjectFailed,
     [](HRESULT hr, const Repair&) { return IsOneOf(hr, {REGDB_E_CLASSNOTREG, CO_E_CLASSSTRING}); },
     Outcome::kClassNotRegistered},
    {Outcome::kObjectFailed,
     [](HRESULT hr, const Repair&) {
         return IsOneOf(hr, {CO_E_ERRORINDLL, CO_E_DLLNOTFOUND}) ||
                HRESULT_FACILITY(hr) == FACILITY_WIN32;
     },
     Outcome::kServerDoesNotLoad},
    {Outcome::kObjectFailed,
     [](HRESULT hr, const Repair&) { return IsOneOf(hr, {E_NOINTERFACE, CLASS_E_CLASSNOTAVAILABLE}); },
     Outcome::kNotTheServer},
    {Outcome::kCallFailed,
     [](HRESULT hr, const Repair&) {
         return IsOneOf(hr, {TYPE_E_LIBNOTREGISTERED, TYPE_E_CANTLOADLIBRARY,
                             TYPE_E_REGISTRYACCESS, TYPE_E_ELEMENTNOTFOUND});
     },
     Outcome::kTypeLibraryNotRegistered},
    {Outcome::kCallFailed,
     [](HRESULT hr, const Repair&) { return IsOneOf(hr, {REGDB_E_IIDNOTREG, E_NOINTERFACE}); },
     Outcome::kInterfaceNotRegistered},
    {Outcome::kTypeLibraryNotRegistered,
     [](HRESULT, const Repair& repair) { return !repair.packageProductCode.empty(); },
     Outcome::kPackageTypeLibraryGone},
};

const OutcomeRow& RowOf(Outcome outcome)
{
    for (const OutcomeRow& row : kRows) {
        if (row.outcome == outcome)
            return row;
    }
    return kRows[0];  // every outcome has a row; outcome_tests holds the table to that
}

std::string RepairCommand(const Repair& repair)
{
    if (repair.packageProductCode.empty())
        return "nuvractl register --typelib";
    return "msiexec /fa " + ToUtf8(repair.packageProductCode) +
           " (the package installed this nuvra.dll: repair the package, also from Apps and "
           "Features)";
}

void ReplaceAll(std::string& text, const std::string& word, const std::string& by)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, word.size(), by);
}

}  // namespace

Outcome Refined(Outcome outcome, HRESULT hr, const Repair& repair)
{
    for (bool refined = true; refined;) {
        refined = false;
        for (const Refinement& rule : kRefinements) {
            if (rule.from == outcome && rule.holds(hr, repair)) {
                outcome = rule.to;
                refined = true;
                break;
            }
        }
    }
    return outcome;
}

ExitCode ExitCodeOf(Outcome outcome)
{
    return RowOf(outcome).exitCode;
}

std::string HintOf(const Failure& failure, const Repair& repair)
{
    const OutcomeRow& row = RowOf(Refined(failure.outcome, failure.hr, repair));
    if (row.hint == nullptr)
        return std::string();
    std::string hint = row.hint;
    const std::string command = RepairCommand(repair);
    ReplaceAll(hint, "{repair}", command);
    ReplaceAll(hint, "{register-file}",
               repair.packageProductCode.empty() ? "nuvractl register --typelib PATH" : command);
    ReplaceAll(hint, "{subject}", failure.subject);
    return hint;
}
