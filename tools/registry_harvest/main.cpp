// registry_harvest: what registering nuvra.dll writes, read back without changing the registry
// that the machine's other programs see. The installer package is made from its output.
#include "common/utf8_text.h"
#include "common/predefined_key_redirect.h"
#include "common/wide_text.h"
#include "module/com_ref.h"
#include "module/loaded_library.h"
#include "platform/windows_api.h"
#include "resources/nuvra_version.h"
#include "tools/nuvractl/hresult_text.h"
#include "tools/registry_harvest/failure.h"
#include "tools/registry_harvest/registry_dump.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: registry_harvest register DLL OUTPUT\n"
    "       registry_harvest dump OUTPUT KEY...\n"
    "       registry_harvest version FILE\n"
    "       registry_harvest --version\n"
    "\n"
    "register  registers the type library that DLL carries (LoadTypeLibEx, RegisterTypeLib),\n"
    "          then calls its DllRegisterServer, with HKCR, HKLM, HKCU and HKU redirected to a\n"
    "          scratch key, and writes what landed there to OUTPUT; the scratch key is removed\n"
    "dump      writes the trees below the given keys (HKCR\\CLSID\\{...}) as they are now\n"
    "version   prints the file version of FILE's version resource, as a.b.c.d\n"
    "\n"
    "OUTPUT has one line a key (\"key\", TAB, ROOT\\path), a value (\"value\", TAB, ROOT\\path,\n"
    "TAB, name, TAB, type, TAB, data) or a tree not there (\"absent\", TAB, ROOT\\path);\n"
    "register starts it with \"module\", TAB, the DLL's full path. OUTPUT is written whole or not\n"
    "at all. Exit codes: 0 done, 1 a step failed (OUTPUT is then as it was), 2 usage.\n";

// The output, written beside its place and moved there by Commit: a run that fails leaves no
// partial file, and an OUTPUT that was there stays as it was.
class OutputFile {
public:
    explicit OutputFile(const char* path)
        : path(path), partPath(std::string(path) + ".part"), file(std::fopen(partPath.c_str(), "wb"))
    {
        if (file == nullptr)
            throw HarvestFailure("cannot write " + this->path, HRESULT_FROM_WIN32(GetLastError()));
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile()
    {
        if (file != nullptr) {
            std::fclose(file);
            DeleteFileA(partPath.c_str());
        }
    }

    void Commit()
    {
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        std::fclose(file);
        file = nullptr;
        if (!written || !MoveFileExA(partPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            const HRESULT hr = HRESULT_FROM_WIN32(written ? GetLastError() : ERROR_WRITE_FAULT);
            DeleteFileA(partPath.c_str());
            throw HarvestFailure("cannot write " + path, hr);
        }
    }

    // Declared before file on purpose: file's initializer reads partPath, which in turn is made
    // from the constructor's argument.
    const std::string path;
    const std::string partPath;
    std::FILE* file;
};

std::wstring FullPath(const char* path)
{
    const std::wstring given = Widen(path);
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        throw HarvestFailure(std::string("cannot name the full path of ") + path,
                      HRESULT_FROM_WIN32(GetLastError()));
    return full;
}

// The type library first: its registration names the automation marshaler for the interface,
// and DllRegisterServer then names the DLL's own proxy/stub, as nuvractl register --typelib does.
void RegisterInScratch(const std::wstring& dllPath)
{
    ComRef<ITypeLib> library;
    Check(LoadTypeLibEx(dllPath.c_str(), REGKIND_NONE, library.Out()),
          "LoadTypeLibEx failed on " + ToUtf8(dllPath));
    std::wstring pathCopy = dllPath;
    Check(RegisterTypeLib(library.Get(), &pathCopy[0], nullptr), "RegisterTypeLib failed");
    library.Close();

    LoadedLibrary dll(dllPath.c_str());
    if (!dll.IsLoaded())
        throw HarvestFailure("cannot load " + ToUtf8(dllPath), HRESULT_FROM_WIN32(GetLastError()));
    using EntryPoint = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<EntryPoint>(
        reinterpret_cast<void*>(GetProcAddress(dll.Get(), "DllRegisterServer")));
    if (registerServer == nullptr)
        throw HarvestFailure("the DLL has no DllRegisterServer", HRESULT_FROM_WIN32(GetLastError()));
    Check(registerServer(), "DllRegisterServer failed");
}

// Every stand-in that received something, under the name of the key it stood for.
void WriteStandIns(const PredefinedKeyRedirect& redirect, DumpWriter& writer)
{
    for (size_t index = 0; index < kPredefinedKeyCount; ++index) {
        DWORD subKeys = 0, values = 0;
        RegQueryInfoKeyW(redirect.StandIn(index), nullptr, nullptr, nullptr, &subKeys, nullptr,
                         nullptr, &values, nullptr, nullptr, nullptr, nullptr);
        if (subKeys + values != 0)
            writer.Tree(redirect.StandIn(index), kPredefinedKeys[index].name);
    }
}

void Register(const char* dllArgument, const char* outputPath)
{
    const std::wstring dllPath = FullPath(dllArgument);
    Check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx failed");
    {
        PredefinedKeyRedirect redirect(L"nuvra-harvest");
        Check(redirect.Redirect(), "cannot redirect the predefined keys to a scratch key");
        RegisterInScratch(dllPath);
        redirect.Restore();
        OutputFile output(outputPath);
        DumpWriter writer(output.file);
        writer.Line("module\t" + ToUtf8(dllPath));
        WriteStandIns(redirect, writer);
        output.Commit();
    }
    CoUninitialize();
}

void Dump(const char* outputPath, int keyCount, char** keys)
{
    OutputFile output(outputPath);
    DumpWriter writer(output.file);
    for (int index = 0; index < keyCount; ++index) {
        const std::string path = keys[index];
        const size_t slash = path.find('\\');
        const std::string rootName = path.substr(0, slash);
        const auto root = std::find_if(std::begin(kPredefinedKeys), std::end(kPredefinedKeys),
                                       [&](const PredefinedKey& key) { return rootName == key.name; });
        if (root == std::end(kPredefinedKeys))
            throw HarvestFailure("not a key under HKCR, HKLM, HKCU or HKU: " + path, E_INVALIDARG);
        const std::wstring subPath =
            slash == std::string::npos ? std::wstring() : Widen(path.c_str() + slash + 1);
        CRegistryKey key;
        const LONG rc = RegOpenKeyExW(root->root, subPath.c_str(), 0, KEY_READ, key.Out());
        if (rc == ERROR_FILE_NOT_FOUND)
            writer.Line("absent\t" + path);
        else if (rc != ERROR_SUCCESS)
            throw HarvestFailure("cannot open " + path, HRESULT_FROM_WIN32(rc));
        else
            writer.Tree(key.Get(), path);
    }
    output.Commit();
}

void PrintVersion(const char* fileArgument)
{
    const std::wstring path = Widen(fileArgument);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        throw HarvestFailure(std::string("no version resource in ") + fileArgument,
                      HRESULT_FROM_WIN32(GetLastError()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    wchar_t root[] = L"\\";
    if (!VerQueryValueW(block.data(), root, reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        throw HarvestFailure(std::string("no fixed version block in ") + fileArgument, E_FAIL);
    std::printf("%lu.%lu.%lu.%lu\n", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
}

Outcome Run(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "register" && argc == 4) {
        Register(argv[2], argv[3]);
    } else if (command == "dump" && argc >= 4) {
        Dump(argv[2], argc - 3, argv + 3);
    } else if (command == "version" && argc == 3) {
        PrintVersion(argv[2]);
    } else if (command == "--version" && argc == 2) {
        std::fputs("registry_harvest " NUVRA_VERSION_TEXT "\n", stdout);
    } else if (command == "--help") {
        std::fputs(kUsage, stdout);
    } else {
        std::fputs(kUsage, stderr);
        return Outcome::kUsage;
    }
    return Outcome::kSucceeded;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return ExitCodeOf(Run(argc, argv));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "registry_harvest: %s: %s\n", failure.fact.c_str(),
                     DescribeHresult(failure.hr).c_str());
        return ExitCodeOf(failure.outcome);
    }
}
