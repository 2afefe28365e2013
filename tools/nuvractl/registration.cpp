#include "tools/nuvractl/registration.h"

#include "tools/nuvractl/hints.h"
#include "tools/nuvractl/package_install.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registration_path.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/registry_removal.h"
#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/server_library.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/type_library_file.h"

#include <vector>

namespace {

std::string Join(const std::vector<std::wstring>& items)
{
    std::string joined;
    for (const std::wstring& item : items)
        joined += (joined.empty() ? "" : ", ") + Narrow(item);
    return joined;
}

std::string CodePageName()
{
    return "code page " + std::to_string(GetACP());
}

// What the registry held before a register call, so that a failure takes back what the call
// wrote and nothing that was there before.
struct RegistryBefore {
    std::vector<std::wstring> absentKeys;  // of NuvraKeyPaths()
    bool libraryRead = false;              // the file's type library and its state are known
    bool libraryWasRegistered = false;
    std::wstring libraryPathBefore;  // the file it was registered from
    LibraryIdentity library;
};

RegistryBefore NoteRegistryBefore(const std::wstring& path)
{
    RegistryBefore before;
    for (const std::wstring& key : NuvraKeyPaths()) {
        if (!ClassesKeyExists(key))
            before.absentKeys.push_back(key);
    }
    before.libraryRead = SUCCEEDED(ReadTypeLibraryOf(path, &before.library));
    if (before.libraryRead)
        before.libraryWasRegistered = SUCCEEDED(
            RegisteredTypeLibraryPath(before.library, &before.libraryPathBefore));
    return before;
}

// After a failed register: the type library if this call registered it, then every nuvra key
// that was absent before and is there now.
void TakeBack(const RegistryBefore& before, bool libraryRegistered, const std::wstring& path,
              Report& report)
{
    // A registration that was there before is another's: it stays, and the report says where
    // this call pointed it.
    const std::wstring previous = WithoutLongPathPrefix(before.libraryPathBefore);
    if (libraryRegistered && before.libraryWasRegistered && !IsSamePath(previous, path))
        report.Warn("type library " + LibraryName(before.library) + " was registered from " +
                        Narrow(previous) + " before this call, which registered it from " +
                        Narrow(path),
                    "register it from that file again: nuvractl register --typelib \"" +
                        Narrow(previous) + "\"");
    if (libraryRegistered && before.libraryRead && !before.libraryWasRegistered) {
        const HRESULT hr = UnregisterTypeLibrary(before.library);
        if (SUCCEEDED(hr))
            report.Ok("took back type library " + LibraryName(before.library) +
                      ", which this call had registered");
        else
            report.Fail("type library " + LibraryName(before.library) +
                            " is left registered: removing it again failed",
                        hr, RegistrationFailureHint(hr));
    }
    for (const std::wstring& key : before.absentKeys) {
        if (!ClassesKeyExists(key))
            continue;
        const LONG error = RemoveClassesTree(key);
        if (error == ERROR_SUCCESS)
            report.Ok("took back HKCR\\" + Narrow(key) + ", which this call had written");
        else
            report.Fail("HKCR\\" + Narrow(key) + " is left: removing it again failed",
                        HRESULT_FROM_WIN32(error), RegistrationFailureHint(HRESULT_FROM_WIN32(error)));
    }
}

// After a failed unregister: what is still registered.
void ReportLeftovers(Report& report)
{
    const std::vector<std::wstring> left = NuvraKeysPresent();
    if (left.empty())
        report.Ok("no key of nuvra.dll is left in the registry");
    else
        report.Warn("left in the registry: " + Join(left), LeftoversHint());
}

// Registering a file whose path the DLL cannot write correctly fails in the DLL; here it is
// named before anything is written.
bool CheckRegistrationPath(const std::wstring& path, Report& report)
{
    const RegistrationPath named = PathAsRegistrationNamesIt(path);
    switch (named.fit) {
    case PathFit::kFits:
        return true;
    case PathFit::kShortFormFits:
        report.Ok(Narrow(path) + " has characters outside the ANSI code page (" +
                  CodePageName() + "): the registry names it by its short form " +
                  Narrow(named.registeredAs));
        return true;
    case PathFit::kNoAnsiForm:
        report.Fail(Narrow(path) + " cannot be written in the ANSI code page (" +
                        CodePageName() + "), and it has no short form that can: the registry "
                        "would name another file",
                    HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), PathOutsideCodePageHint());
        return false;
    case PathFit::kTooLong:
        report.Fail(Narrow(path) + " is too long: nuvra.dll registers paths of fewer than " +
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
    LibraryIdentity library;
    const HRESULT hr = RegisterTypeLibraryOf(path, &library);
    if (FAILED(hr)) {
        report.Fail("registering the type library of " + Narrow(path) + " failed", hr,
                    RegistrationFailureHint(hr));
        return kExitEntryPointFailed;
    }
    report.Ok("type library " + LibraryName(library) + " registered from " + Narrow(path));
    return kExitSuccess;
}

ExitCode UnregisterTypeLibraryOf(const std::wstring& path, Report& report)
{
    LibraryIdentity library;
    HRESULT hr = ReadTypeLibraryOf(path, &library);
    if (FAILED(hr)) {
        report.Fail("reading the type library of " + Narrow(path) + " failed", hr,
                    RegistrationFailureHint(hr));
        return kExitEntryPointFailed;
    }
    std::wstring registeredPath;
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

ExitCode CallEntryPoint(ServerLibrary::EntryPoint entryPoint, const char* name,
                        const std::wstring& path, Report& report)
{
    const HRESULT hr = entryPoint();
    if (FAILED(hr)) {
        report.Fail(std::string(name) + " in " + Narrow(path) + " failed", hr,
                    RegistrationFailureHint(hr));
        return kExitEntryPointFailed;
    }
    report.Ok(std::string(name) + " in " + Narrow(path) + " succeeded");
    return kExitSuccess;
}

// The registered server file, when the class is registered.
std::wstring RegisteredServer()
{
    std::wstring server;
    ReadClassesString(L"CLSID\\" + GuidText(CLSID_QelAutoUpdate) + L"\\InprocServer32", nullptr,
                      &server);
    return ServerFileAsLoaderFinds(server);
}

// A registration whose server file is gone cannot be undone by its DLL: its keys go by their
// fixed identifiers. False when this is not such a registration.
bool RemoveStaleRegistration(const std::wstring& path, Report& report, ExitCode* code)
{
    const std::vector<std::wstring> present = NuvraKeysPresent();
    if (present.empty())
        return false;
    const std::wstring server = RegisteredServer();
    if (!server.empty() && FileExists(server))
        return false;  // the registration is another file's, which is there
    report.Ok(Narrow(path) + " is gone, and so is the registered server file" +
              (server.empty() ? std::string() : " " + Narrow(server)) +
              ": removing nuvra.dll's keys by their fixed identifiers");
    *code = kExitSuccess;
    for (const std::wstring& key : NuvraKeyPaths()) {
        if (!ClassesKeyExists(key))
            continue;
        const LONG error = RemoveClassesTree(key);
        if (error == ERROR_SUCCESS) {
            report.Ok("removed HKCR\\" + Narrow(key));
        } else {
            report.Fail("removing HKCR\\" + Narrow(key) + " failed", HRESULT_FROM_WIN32(error),
                        RegistrationFailureHint(HRESULT_FROM_WIN32(error)));
            *code = kExitEntryPointFailed;
        }
    }
    if (*code != kExitSuccess)
        ReportLeftovers(report);
    return true;
}

void WarnWhenRegisteredToAnotherFile(const std::wstring& path, Report& report)
{
    const std::wstring server = RegisteredServer();
    if (!server.empty() && !IsSamePath(server, path))
        report.Warn("the class is registered to " + Narrow(server) + ", not to " + Narrow(path) +
                        ": unregistering this file removes that registration",
                    UnregisterOtherServerHint());
}

ExitCode Register(ServerLibrary::EntryPoint entryPoint, const CommandLine& line,
                  const std::wstring& path, Report& report)
{
    if (!CheckRegistrationPath(path, report))
        return kExitEntryPointFailed;
    const RegistryBefore before = NoteRegistryBefore(path);
    bool libraryRegistered = false;
    if (line.typeLibrary) {
        const ExitCode code = RegisterTypeLibrary(path, report);
        if (code != kExitSuccess) {
            TakeBack(before, true, path, report);
            return code;
        }
        libraryRegistered = true;
    }
    const ExitCode code = CallEntryPoint(entryPoint, "DllRegisterServer", path, report);
    if (code != kExitSuccess)
        TakeBack(before, libraryRegistered, path, report);
    return code;
}

ExitCode Unregister(ServerLibrary::EntryPoint entryPoint, const CommandLine& line,
                    const std::wstring& path, Report& report)
{
    if (!line.path.empty())
        WarnWhenRegisteredToAnotherFile(path, report);
    const ExitCode code = CallEntryPoint(entryPoint, "DllUnregisterServer", path, report);
    // The type library goes even when the DLL's own part failed: it needs nothing of the DLL.
    const ExitCode libraryCode =
        line.typeLibrary ? UnregisterTypeLibraryOf(path, report) : kExitSuccess;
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
    const char* entryName = registering ? "DllRegisterServer" : "DllUnregisterServer";
    const std::wstring path = FullPath(line.path.empty() ? DllBesideProgram() : line.path);
    const std::wstring product = PackageThatInstalled(path);
    if (!product.empty())
        NamePackageRepair(product);

    if (IsFolder(path)) {
        report.Fail(Narrow(path) + " is a folder, not a DLL",
                    HRESULT_FROM_WIN32(kErrorDirectoryNotSupported), FolderGivenHint(Narrow(path)));
        return kExitNotLoaded;
    }
    ExitCode staleCode = kExitSuccess;
    if (!registering && !FileExists(path) && RemoveStaleRegistration(path, report, &staleCode))
        return staleCode;

    const ServerLibrary server(path);
    if (!server.IsLoaded()) {
        const DWORD error = server.LoadError();
        report.Fail("cannot load " + Narrow(path) + " (LoadLibrary error " +
                        std::to_string(error) + ")",
                    HRESULT_FROM_WIN32(error), LoadFailureHint(error, FileExists(path)));
        return kExitNotLoaded;
    }
    const ServerLibrary::EntryPoint entryPoint = server.Find(entryName);
    const DWORD findError = GetLastError();
    if (entryPoint == nullptr) {
        report.Fail(Narrow(path) + " has no " + entryName + " entry point",
                    HRESULT_FROM_WIN32(findError), MissingEntryPointHint(entryName));
        return kExitNoEntryPoint;
    }
    if (registering)
        return Register(entryPoint, line, path, report);
    return Unregister(entryPoint, line, path, report);
}
