#include "tools/nuvractl/registration.h"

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
Outcome CheckRegistrationPath(const std::wstring& path, Report& report)
{
    const RegistrationPath named = PathAsRegistrationNamesIt(path);
    switch (named.fit) {
    case PathFit::kFits:
        return Outcome::kSucceeded;
    case PathFit::kShortFormFits:
        report.Ok(ToUtf8(path) + " has characters outside the ANSI code page (" +
                  CodePageName() + "): the registry names it by its short form " +
                  ToUtf8(named.registeredAs));
        return Outcome::kSucceeded;
    case PathFit::kNoAnsiForm:
        return report.End({Outcome::kPathOutsideCodePage,
                     ToUtf8(path) + " cannot be written in the ANSI code page (" +
                         CodePageName() + "), and it has no short form that can: the registry "
                         "would name another file",
                     HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), {}});
    case PathFit::kTooLong:
        return report.End({Outcome::kPathTooLong,
                     ToUtf8(path) + " is too long: nuvra.dll registers paths of fewer than " +
                         std::to_string(MAX_PATH) + " characters in the ANSI code page",
                     HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), {}});
    }
    return Outcome::kSucceeded;
}

// RegisterTypeLib hands the dual interface to the type-library marshaler, so the library goes
// first and the DLL's own proxy/stub registration last; unregistering mirrors that.
Outcome RegisterTypeLibrary(const std::wstring& path, Report& report)
{
    LibraryIdentity library;
    const HRESULT hr = RegisterTypeLibraryOf(path, &library);
    if (FAILED(hr))
        return report.End({Outcome::kRegistrationFailed,
                           "registering the type library of " + ToUtf8(path) + " failed", hr, {}});
    report.Ok("type library " + LibraryName(library) + " registered from " + ToUtf8(path));
    return Outcome::kSucceeded;
}

Outcome UnregisterTypeLibraryOf(const std::wstring& path, Report& report)
{
    LibraryIdentity library;
    HRESULT hr = ReadTypeLibraryOf(path, &library);
    if (FAILED(hr))
        return report.End({Outcome::kRegistrationFailed,
                           "reading the type library of " + ToUtf8(path) + " failed", hr, {}});
    std::wstring registeredPath;
    if (RegisteredTypeLibraryPath(library, &registeredPath) == TYPE_E_LIBNOTREGISTERED) {
        // The other platform's entry is the other build's registration, not this one's.
        LibraryIdentity other = library;
        other.platform = kOtherLibraryPlatform;
        std::wstring otherPath;
        if (SUCCEEDED(RegisteredTypeLibraryPath(other, &otherPath)))
            report.Ok("type library " + LibraryName(library) + " was not registered for " +
                      PlatformName(library.platform) + "; its " + PlatformName(other.platform) +
                      " entry, the other build's, is left as it is");
        else
            report.Ok("type library " + LibraryName(library) + " was not registered");
        return Outcome::kSucceeded;
    }
    hr = UnregisterTypeLibrary(library);
    if (FAILED(hr))
        return report.End({Outcome::kRegistrationFailed,
                           "removing type library " + LibraryName(library) + " failed", hr, {}});
    report.Ok("type library " + LibraryName(library) + " removed");
    return Outcome::kSucceeded;
}

Outcome CallEntryPoint(ServerLibrary::EntryPoint entryPoint, const char* name,
                       const std::wstring& path, Report& report)
{
    const HRESULT hr = entryPoint();
    if (FAILED(hr))
        return report.End({Outcome::kRegistrationFailed,
                           std::string(name) + " in " + ToUtf8(path) + " failed", hr, {}});
    report.Ok(std::string(name) + " in " + ToUtf8(path) + " succeeded");
    return Outcome::kSucceeded;
}

void WarnWhenRegisteredToAnotherFile(const std::wstring& path, Report& report)
{
    const std::wstring server = RegisteredServer();
    if (!server.empty() && !IsSamePath(server, path))
        report.Warn(Outcome::kRegisteredToOtherFile,
                    "the class is registered to " + ToUtf8(server) + ", not to " + ToUtf8(path) +
                        ": unregistering this file removes that registration");
}

Outcome Register(ServerLibrary::EntryPoint entryPoint, const CommandLine& line,
                 const std::wstring& path, Report& report)
{
    const Outcome pathOutcome = CheckRegistrationPath(path, report);
    if (pathOutcome != Outcome::kSucceeded)
        return pathOutcome;
    const RegistryBefore before = NoteRegistryBefore(path);
    bool libraryRegistered = false;
    if (line.typeLibrary) {
        const Outcome outcome = RegisterTypeLibrary(path, report);
        if (outcome != Outcome::kSucceeded) {
            TakeBack(before, true, path, report);
            return outcome;
        }
        libraryRegistered = true;
    }
    const Outcome outcome = CallEntryPoint(entryPoint, "DllRegisterServer", path, report);
    if (outcome != Outcome::kSucceeded)
        TakeBack(before, libraryRegistered, path, report);
    return outcome;
}

Outcome Unregister(ServerLibrary::EntryPoint entryPoint, const CommandLine& line,
                   const std::wstring& path, Report& report)
{
    if (!line.path.empty())
        WarnWhenRegisteredToAnotherFile(path, report);
    const Outcome outcome = CallEntryPoint(entryPoint, "DllUnregisterServer", path, report);
    // The type library goes even when the DLL's own part failed: it needs nothing of the DLL.
    const Outcome libraryOutcome =
        line.typeLibrary ? UnregisterTypeLibraryOf(path, report) : Outcome::kSucceeded;
    if (outcome != Outcome::kSucceeded) {
        ReportLeftovers(report);
        return outcome;
    }
    return libraryOutcome;
}

}  // namespace

Outcome RunRegistration(const CommandLine& line, Report& report)
{
    const bool registering = line.command == Command::kRegister;
    const char* entryName = registering ? "DllRegisterServer" : "DllUnregisterServer";
    const std::wstring path = FullPath(line.path.empty() ? DllBesideProgram() : line.path);
    const std::wstring product = PackageThatInstalled(path);
    if (!product.empty())
        report.NamePackageRepair(product);

    if (IsFolder(path))
        return report.End(FolderFailure(path));
    Outcome staleOutcome = Outcome::kSucceeded;
    if (!registering && !FileExists(path) && RemoveStaleRegistration(path, report, &staleOutcome))
        return staleOutcome;

    const ServerLibrary server(path);
    if (!server.IsLoaded())
        return report.End(LoadFailure(path, server.LoadError()));
    const ServerLibrary::EntryPoint entryPoint = server.Find(entryName);
    const DWORD findError = GetLastError();
    if (entryPoint == nullptr)
        return report.End(NoEntryPointFailure(path, entryName, findError));
    if (registering)
        return Register(entryPoint, line, path, report);
    return Unregister(entryPoint, line, path, report);
}
