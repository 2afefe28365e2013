/*
 * Registers or unregisters one DLL, optionally with its type library, and turns what happens into
 * report lines and an exit code. RunRegistration settles the path and the cases that need no
 * loaded DLL, then loads the file, finds the entry point and passes it to Register or Unregister.
 * Register checks the path and notes the state of the registry before its first write, so that
 * TakeBack can undo a failed attempt. Unregister has no such undo: it carries on past a failed
 * entry point and lists what is left.
 */
#include "tools/nuvractl/registration.h"

#include "tools/nuvractl/hints.h"
#include "tools/nuvractl/package_install.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registration_path.h"
#include "tools/nuvractl/registration_take_back.h"
#include "tools/nuvractl/stale_registration.h"
#include "tools/nuvractl/server_library.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/type_library_file.h"

namespace {

// The number is the process's ANSI code page, so with 1252 active the text is "code page 1252".
std::string CodePageName()
{
    return "code page " + std::to_string(GetACP());
}

// Registering a file whose path the DLL cannot write correctly fails in the DLL; here it is
// named before anything is written.
bool CheckRegistrationPath(const std::wstring& path, Report& report)
{
    // Two of the four results let the registration go on. The short form is reported as ok because
    // the registry will then show a path that the user did not type.
    const RegistrationPath named = PathAsRegistrationNamesIt(path);
    switch (named.fit) {
    case PathFit::kFits:
        return true;
    case PathFit::kShortFormFits:
        report.Ok(ToUtf8(path) + " has characters outside the ANSI code page (" +
                  CodePageName() + "): the registry names it by its short form " +
                  ToUtf8(named.registeredAs));
        return true;
    case PathFit::kNoAnsiForm:
        report.Fail(ToUtf8(path) + " cannot be written in the ANSI code page (" +
                        CodePageName() + "), and it has no short form that can: the registry "
                        "would name another file",
                    HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), PathOutsideCodePageHint());
        return false;
    case PathFit::kTooLong:
        report.Fail(ToUtf8(path) + " is too long: nuvra.dll registers paths of fewer than " +
                        std::to_string(MAX_PATH) + " characters in the ANSI code page",
                    HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), PathTooLongHint());
        return false;
    }
    return true;
}

// RegisterTypeLib hands the dual interface to the type-library marshaler, so the library goes
// first and the DLL's own proxy/stub registration last; unregistering mirrors that.
ExitCode RegisterTypeLibrary(const std::wstring& path, Report& report)
{
    // Filled from the file by the registration; its name is used in the report only after success.
    LibraryIdentity library;
    const HRESULT hr = RegisterTypeLibraryOf(path, &library);
    if (FAILED(hr)) {
        report.Fail("registering the type library of " + ToUtf8(path) + " failed", hr,
                    RegistrationFailureHint(hr));
        return kExitEntryPointFailed;
    }
    report.Ok("type library " + LibraryName(library) + " registered from " + ToUtf8(path));
    return kExitSuccess;
}

// The registry is searched by the library's identity, which is read from the file itself, so the
// file has to be readable even though only registry entries are removed.
ExitCode UnregisterTypeLibraryOf(const std::wstring& path, Report& report)
{
    LibraryIdentity library;
    HRESULT hr = ReadTypeLibraryOf(path, &library);
    if (FAILED(hr)) {
        report.Fail("reading the type library of " + ToUtf8(path) + " failed", hr,
                    RegistrationFailureHint(hr));
        return kExitEntryPointFailed;
    }
    std::wstring registeredPath;
    // Only this one code ends the work early, as a success, which makes a repeated unregister
    // succeed. Another failure of the lookup falls through to the removal, whose own result is
    // then reported.
    if (RegisteredTypeLibraryPath(library, &registeredPath) == TYPE_E_LIBNOTREGISTERED) {
        report.Ok("type library " + LibraryName(library) + " was not registered");
        return kExitSuccess;
    }
    hr = UnregisterTypeLibrary(library);
    if (FAILED(hr)) {
        report.Fail("removing type library " + LibraryName(library) + " failed", hr,
                    RegistrationFailureHint(hr));
        return kExitEntryPointFailed;
    }
    report.Ok("type library " + LibraryName(library) + " removed");
    return kExitSuccess;
}

// Register and Unregister both go through here; name serves only the report. FAILED looks at the
// sign of the HRESULT, so S_FALSE from the DLL counts as success.
ExitCode CallEntryPoint(ServerLibrary::EntryPoint entryPoint, const char* name,
                        const std::wstring& path, Report& report)
{
    const HRESULT hr = entryPoint();
    if (FAILED(hr)) {
        report.Fail(std::string(name) + " in " + ToUtf8(path) + " failed", hr,
                    RegistrationFailureHint(hr));
        return kExitEntryPointFailed;
    }
    report.Ok(std::string(name) + " in " + ToUtf8(path) + " succeeded");
    return kExitSuccess;
}

// Warns but does not stop the unregistering. An empty server means that no registration was found
// to compare with, so nothing is said.
void WarnWhenRegisteredToAnotherFile(const std::wstring& path, Report& report)
{
    const std::wstring server = RegisteredServer();
    if (!server.empty() && !IsSamePath(server, path))
        report.Warn("the class is registered to " + ToUtf8(server) + ", not to " + ToUtf8(path) +
                        ": unregistering this file removes that registration",
                    UnregisterOtherServerHint());
}

ExitCode Register(ServerLibrary::EntryPoint entryPoint, const CommandLine& line,
                  const std::wstring& path, Report& report)
{
    if (!CheckRegistrationPath(path, report))
        return kExitEntryPointFailed;
    // Has to come before the first write: taken later, the keys this call wrote would count as
    // having been there before, and TakeBack would leave them.
    const RegistryBefore before = NoteRegistryBefore(path);
    bool libraryRegistered = false;
    if (line.typeLibrary) {
        const ExitCode code = RegisterTypeLibrary(path, report);
        if (code != kExitSuccess) {
            // Passes true although the registration failed, because a failed call can have written
            // part of its entries. TakeBack still leaves a library that was registered before.
            TakeBack(before, true, path, report);
            return code;
        }
        libraryRegistered = true;
    }
    // When this fails after the type library went in, libraryRegistered is true and TakeBack
    // undoes both parts; without the option it is false and the library step of TakeBack is
    // skipped.
    const ExitCode code = CallEntryPoint(entryPoint, "DllRegisterServer", path, report);
    if (code != kExitSuccess)
        TakeBack(before, libraryRegistered, path, report);
    return code;
}

ExitCode Unregister(ServerLibrary::EntryPoint entryPoint, const CommandLine& line,
                    const std::wstring& path, Report& report)
{
    // Asked only for a path given on the command line; the default DLL beside the program gets no
    // such warning.
    if (!line.path.empty())
        WarnWhenRegisteredToAnotherFile(path, report);
    const ExitCode code = CallEntryPoint(entryPoint, "DllUnregisterServer", path, report);
    // The type library goes even when the DLL's own part failed: it needs nothing of the DLL.
    const ExitCode libraryCode =
        line.typeLibrary ? UnregisterTypeLibraryOf(path, report) : kExitSuccess;
    // The DLL's failure decides the exit code, whatever became of the type library. Leftovers are
    // listed only in this case, after the library's removal, so that the list shows the final
    // state.
    if (code != kExitSuccess) {
        ReportLeftovers(report);
        return code;
    }
    return libraryCode;
}

}  // namespace

ExitCode RunRegistration(const CommandLine& line, Report& report)
{
    const bool registering = line.command == Command::kRegister;
    // The same string is looked up in the DLL and shown in the messages, so the two cannot differ.
    const char* entryName = registering ? "DllRegisterServer" : "DllUnregisterServer";
    const std::wstring path = FullPath(line.path.empty() ? DllBesideProgram() : line.path);
    const std::wstring product = PackageThatInstalled(path);
    if (!product.empty())
        NamePackageRepair(product);

    // Tested before loading, so that the user reads about a folder and not a loader error.
    if (IsFolder(path)) {
        report.Fail(ToUtf8(path) + " is a folder, not a DLL",
                    HRESULT_FROM_WIN32(kErrorDirectoryNotSupported), FolderGivenHint(ToUtf8(path)));
        return kExitNotLoaded;
    }
    // Only unregister can do without the file. When RemoveStaleRegistration returns true the run
    // ends with the code it stored here; when it returns false the run goes on to the load, which
    // reports the failure.
    ExitCode staleCode = kExitSuccess;
    if (!registering && !FileExists(path) && RemoveStaleRegistration(path, report, &staleCode))
        return staleCode;

    // Has to outlive the call through entryPoint, which points into the loaded DLL; both calls at
    // the end are made within its scope.
    const ServerLibrary server(path);
    if (!server.IsLoaded()) {
        const DWORD error = server.LoadError();
        report.Fail("cannot load " + ToUtf8(path) + " (LoadLibrary error " +
                        std::to_string(error) + ")",
                    HRESULT_FROM_WIN32(error), LoadFailureHint(error, FileExists(path)));
        return kExitNotLoaded;
    }
    const ServerLibrary::EntryPoint entryPoint = server.Find(entryName);
    // Read straight after the lookup, because building the message or printing can overwrite the
    // thread's last error. The value is used only when nothing was found.
    const DWORD findError = GetLastError();
    if (entryPoint == nullptr) {
        report.Fail(ToUtf8(path) + " has no " + entryName + " entry point",
                    HRESULT_FROM_WIN32(findError), MissingEntryPointHint(entryName));
        return kExitNoEntryPoint;
    }
    if (registering)
        return Register(entryPoint, line, path, report);
    return Unregister(entryPoint, line, path, report);
}
