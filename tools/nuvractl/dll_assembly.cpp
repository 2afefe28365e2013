#include "tools/nuvractl/dll_assembly.h"

#include "common/predefined_key_redirect.h"
#include "module/com_ref.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registered_entries.h"
#include "tools/nuvractl/other_view_interfaces.h"
#include "tools/nuvractl/server_library.h"
#include "tools/nuvractl/text.h"

#include <vector>

namespace {

// Empty on failure: GetModuleFileNameW returns 0 for an error and the full buffer size for a
// truncated path, and both become length 0 here.
std::wstring LoadedPath(HMODULE module)
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), length < path.size() ? length : 0);
}

// The machine that the image's header names, as a manifest's processorArchitecture says it.
std::wstring ProcessorArchitecture(HMODULE module)
{
    // A module handle is the address of the mapped image, which begins with the DOS header;
    // e_lfanew is the offset from there to the NT headers. This holds only for a module loaded as
    // an image, not as a data file. The file header lies at the same place in 32-bit and 64-bit
    // images.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    switch (headers->FileHeader.Machine) {
    case IMAGE_FILE_MACHINE_I386: return L"x86";
    case IMAGE_FILE_MACHINE_AMD64: return L"amd64";
    case IMAGE_FILE_MACHINE_ARM64: return L"arm64";
    default: return std::wstring();
    }
}

// The file version of the version resource: four numbers, as an assembly's version is written.
std::wstring FileVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // An empty version is no error here; DescribeIdentity turns it into the failure that names the
    // resource.
    if (size == 0)
        return std::wstring();
    std::vector<BYTE> block(size);
    // VerQueryValueW points this into block, so it is valid only as long as block lives and is not
    // resized.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    wchar_t rootBlock[] = L"\\";
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), rootBlock, reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return std::wstring();
    const DWORD parts[] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    std::wstring version;
    for (const DWORD part : parts)
        version += (version.empty() ? L"" : L".") + std::to_wstring(part);
    return version;
}

bool DescribeIdentity(const std::wstring& path, HMODULE module, AssemblyDescription* assembly,
                      Failure* failure)
{
    const std::wstring loadedPath = LoadedPath(module);
    assembly->fileName = loadedPath.substr(loadedPath.find_last_of(L"\\/") + 1);
    // The loader looks for NAME.manifest beside the program: the assembly is named as the file.
    assembly->identity.name = assembly->fileName.substr(0, assembly->fileName.find_last_of(L'.'));
    assembly->identity.version = FileVersion(path);
    assembly->identity.processorArchitecture = ProcessorArchitecture(module);
    if (assembly->identity.version.empty())
        return Fail(failure, {Outcome::kNoVersionResource, ToUtf8(path) + " has no version resource",
                              HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND), {}});
    if (assembly->identity.processorArchitecture.empty())
        return Fail(failure, {Outcome::kUnnamedMachine,
                              ToUtf8(path) + " is built for a machine that a manifest cannot name",
                              HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT), {}});
    return true;
}

// The type library first and DllRegisterServer last, as register --typelib does: the DLL's own
// proxy/stub ends up marshalling the interface, as it does on a machine where it is installed.
bool RegisterInScratch(const std::wstring& path, ServerLibrary::EntryPoint registerServer,
                       Failure* failure)
{
    ComRef<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Out());
    if (FAILED(hr))
        return Fail(failure, {Outcome::kNoTypeLibrary,
                              ToUtf8(path) + " carries no type library that loads", hr, {}});
    std::wstring libraryPath = path;
    hr = RegisterTypeLib(library.Get(), &libraryPath[0], nullptr);
    if (FAILED(hr))
        return Fail(failure, {Outcome::kScratchTypeLibraryFailed,
                              "registering the type library of " + ToUtf8(path) +
                                  " in a scratch key failed",
                              hr, {}});
    hr = registerServer();
    if (FAILED(hr))
        return Fail(failure, {Outcome::kScratchRegistrationFailed,
                              "DllRegisterServer in " + ToUtf8(path) + " failed in a scratch key",
                              hr, {}});
    return true;
}

}  // namespace

bool DescribeDll(const std::wstring& path, AssemblyDescription* assembly,
                 Failure* failure)
{
    const ServerLibrary server(path);
    if (!server.IsLoaded())
        return Fail(failure, LoadFailure(path, server.LoadError()));
    const ServerLibrary::EntryPoint registerServer = server.Find("DllRegisterServer");
    if (registerServer == nullptr)
        return Fail(failure, NoEntryPointFailure(path, "DllRegisterServer", GetLastError()));
    if (!DescribeIdentity(path, server.Get(), assembly, failure))
        return false;

    // Before the redirection: the other view's interface keys are recorded from the real registry.
    ComRef<ITypeLib> library;
    LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Out());  // a failure is reported below
    const OtherViewInterfaces otherView(library.Get());
    PredefinedKeyRedirect scratch(L"nuvractl-scratch");
    const HRESULT hr = scratch.Redirect();
    if (FAILED(hr))
        return Fail(failure, {Outcome::kNoScratchKey,
                              "cannot make a scratch key below HKEY_CURRENT_USER\\Software", hr, {}});
    if (!RegisterInScratch(LoadedPath(server.Get()), registerServer, failure))
        return false;
    scratch.Restore();
    return ReadRegisteredEntries(scratch.Classes(), LoadedPath(server.Get()), assembly,
                                 failure);
}
