#include "tools/nuvractl/registration.h"

#include "tools/nuvractl/hints.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/server_library.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/type_library_file.h"

namespace {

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

}  // namespace

ExitCode RunRegistration(const CommandLine& line, Report& report)
{
    const bool registering = line.command == Command::kRegister;
    const char* entryName = registering ? "DllRegisterServer" : "DllUnregisterServer";
    const std::wstring path = FullPath(line.path.empty() ? DllBesideProgram() : line.path);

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

    if (registering) {
        if (line.typeLibrary) {
            const ExitCode code = RegisterTypeLibrary(path, report);
            if (code != kExitSuccess)
                return code;
        }
        return CallEntryPoint(entryPoint, entryName, path, report);
    }
    const ExitCode code = CallEntryPoint(entryPoint, entryName, path, report);
    if (code != kExitSuccess || !line.typeLibrary)
        return code;
    return UnregisterTypeLibraryOf(path, report);
}
