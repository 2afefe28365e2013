#include "tools/nuvractl/manifest_command.h"

#include "tools/nuvractl/com_apartment.h"
#include "tools/nuvractl/dll_assembly.h"
#include "tools/nuvractl/manifest_text.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/report.h"
#include "tools/nuvractl/text.h"

#include <cstdio>
#include <cwchar>

namespace {

const char kManifestHelp[] =
    "usage: nuvractl manifest [--client] [--out FILE] [PATH]\n"
    "\n"
    "Prints the side-by-side assembly manifest of the COM server DLL at PATH (by default the\n"
    "nuvra.dll beside nuvractl.exe), with which programs use the DLL from their own folder\n"
    "without registering it. Ship it as NAME.manifest beside the DLL (nuvra.manifest for\n"
    "nuvra.dll). Every entry comes from the DLL: its version resource, the machine it is built\n"
    "for, and what its registration writes (its type library's, then DllRegisterServer), made\n"
    "in a scratch key below HKEY_CURRENT_USER\\Software that is removed again: nothing reaches\n"
    "the registry that programs read, and no administrator is needed.\n"
    "\n"
    "options:\n"
    "  --client    print instead the application manifest of a client: it declares the\n"
    "              dependency on the DLL's assembly. Embed it in the client as resource\n"
    "              RT_MANIFEST 1, put it beside it as CLIENT.exe.manifest, or copy its\n"
    "              <dependency> element into the client's own manifest\n"
    "  --out FILE  write the manifest to FILE instead of printing it; FILE is replaced whole,\n"
    "              or left as it was when anything fails\n"
    "  --help      print this text\n"
    "\n"
    "exit codes:\n"
    "  0  the manifest was printed or written\n"
    "  1  the DLL lacks what a manifest needs (a version resource, a type library, a class it\n"
    "     serves), or its registration writes what a manifest cannot carry\n"
    "  2  usage error\n"
    "  3  the file does not load\n"
    "  4  the file has no DllRegisterServer\n"
    "  5  the registration in the scratch key failed\n"
    "  6  FILE could not be written, or it is the DLL at PATH, which is left as it was\n";

struct ManifestLine {
    bool client = false;
    bool help = false;
    std::wstring out;
    std::wstring path;
    std::string error;
};

bool Is(const wchar_t* argument, const wchar_t* word)
{
    return std::wcscmp(argument, word) == 0;
}

ManifestLine ParseManifestLine(int argc, wchar_t** argv)
{
    ManifestLine line;
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        const wchar_t* argument = argv[i];
        if (Is(argument, L"--help") || Is(argument, L"-h") || Is(argument, L"/?")) {
            line.help = true;
        } else if (Is(argument, L"--client")) {
            line.client = true;
        } else if (Is(argument, L"--out")) {
            if (i + 1 >= argc || argv[i + 1][0] == L'\0')
                line.error = "--out needs a FILE";
            else if (!line.out.empty())
                line.error = "one --out only";
            else
                line.out = argv[++i];
        } else if (argument[0] == L'-') {
            line.error = "unknown option \"" + ToUtf8(argument) + "\"";
        } else if (argument[0] == L'\0') {
            line.error = "PATH is empty";
        } else if (!line.path.empty()) {
            line.error = "one PATH only; \"" + ToUtf8(argument) + "\" is a second one";
        } else {
            line.path = argument;
        }
    }
    return line;
}

// A file written beside its destination and moved over it whole, or removed when it is not
// committed.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::wstring& destination)
        : destination(destination),
          pending(destination + L".new-" + std::to_wstring(GetCurrentProcessId()))
    {
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile()
    {
        if (!committed)
            DeleteFileW(pending.c_str());
    }

    HRESULT Write(const std::string& text)
    {
        // Text mode: lines end in CR LF, as Windows tools write them.
        std::FILE* file = _wfopen(pending.c_str(), L"w");
        if (file == nullptr)
            return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (std::fclose(file) != 0 || !written)
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        if (!MoveFileExW(pending.c_str(), destination.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return HRESULT_FROM_WIN32(GetLastError());
        committed = true;
        return S_OK;
    }

private:
    std::wstring destination;
    std::wstring pending;
    bool committed = false;
};

int ReportFailure(const ManifestFailure& failure)
{
    Report report(false);
    report.Fail(failure.fact, failure.hr, failure.hint);
    return failure.exitCode;
}

std::string IdentityText(const AssemblyIdentity& identity)
{
    return ToUtf8(identity.name) + " " + ToUtf8(identity.version) + " " +
           ToUtf8(identity.processorArchitecture);
}

int Emit(const ManifestLine& line, const std::wstring& dllPath, const AssemblyDescription& assembly)
{
    const std::string text = line.client ? ClientManifestText(assembly.identity)
                                         : AssemblyManifestText(assembly);
    if (line.out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return kManifestWritten;
    }
    const std::wstring outPath = FullPath(line.out);
    const HRESULT hr = ReplacingFile(outPath).Write(text);
    if (FAILED(hr))
        return ReportFailure({kManifestNotWritten, "cannot write " + ToUtf8(outPath), hr,
                       "check that the folder exists and that the file may be replaced"});
    Report(false).Ok(std::string(line.client ? "application manifest depending on assembly "
                                               : "assembly manifest of ") +
                       IdentityText(assembly.identity) + " (" + ToUtf8(dllPath) + ") written to " +
                       ToUtf8(outPath));
    return kManifestWritten;
}

}  // namespace

int RunManifestCommand(int argc, wchar_t** argv)
{
    const ManifestLine line = ParseManifestLine(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "nuvractl manifest: %s\n\n%s", line.error.c_str(), kManifestHelp);
        return kManifestUsage;
    }
    if (line.help) {
        std::fputs(kManifestHelp, stdout);
        return kManifestWritten;
    }
    // A DLL that does not load is reported here, never in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const ComApartment com;
    if (FAILED(com.result))
        return ReportFailure({kManifestRegistrationFailed, "COM did not start in nuvractl", com.result,
                       "close other programs and try again; the system is short of resources"});

    const std::wstring dllPath = FullPath(line.path.empty() ? DllBesideProgram() : line.path);
    // By identity, not by text: another spelling of the DLL's path would replace it too.
    if (!line.out.empty() && IsSameFile(FullPath(line.out), dllPath))
        return ReportFailure({kManifestNotWritten,
                              "--out " + ToUtf8(line.out) + " is the DLL that the manifest "
                              "describes, " + ToUtf8(dllPath) + ": it is left as it was",
                              E_INVALIDARG,
                              "name another file, such as nuvra.manifest beside the DLL"});
    AssemblyDescription assembly;
    ManifestFailure failure;
    if (!DescribeDll(dllPath, &assembly, &failure))
        return ReportFailure(failure);
    return Emit(line, dllPath, assembly);
}
