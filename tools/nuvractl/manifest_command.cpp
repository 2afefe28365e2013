#include "tools/nuvractl/manifest_command.h"

#include "tools/nuvractl/dll_assembly.h"
#include "tools/nuvractl/manifest_text.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/report.h"
#include "tools/nuvractl/text.h"

#include <cstdio>

namespace {

// A file written beside its destination and moved over it whole, or removed when it is not
// committed.
class ReplacingFile {
public:
    // The pending name is the destination plus a suffix, such as "C:\out\a.manifest.new-1234" in
    // process 1234. That keeps both in one folder, so the move is a rename on one volume, and the
    // process id keeps two simultaneous runs from sharing a pending file.
    explicit ReplacingFile(const std::wstring& destination)
        : destination(destination),
          pending(destination + L".new-" + std::to_wstring(GetCurrentProcessId()))
    {
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile()
    {
        // After a successful move the pending name no longer exists, so only the failure paths
        // have something to delete. Copying is disabled because a copy's destructor would delete
        // the same file.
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
        // fclose comes first in the condition so that the file is closed even when the write fell
        // short. Its result counts too: buffered text may reach the disk only here, and a full
        // disk may show only now. The file must also be closed before it can be moved.
        if (std::fclose(file) != 0 || !written)
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        if (!MoveFileExW(pending.c_str(), destination.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return HRESULT_FROM_WIN32(GetLastError());
        // Set only once the move succeeded; from here on the destructor leaves the files alone.
        committed = true;
        return S_OK;
    }

private:
    std::wstring destination;
    std::wstring pending;
    bool committed = false;
};

std::string IdentityText(const AssemblyIdentity& identity)
{
    return ToUtf8(identity.name) + " " + ToUtf8(identity.version) + " " +
           ToUtf8(identity.processorArchitecture);
}

Outcome Emit(const CommandLine& line, const std::wstring& dllPath,
             const AssemblyDescription& assembly, Report& report)
{
    const std::string text = line.client ? ClientManifestText(assembly.identity)
                                         : AssemblyManifestText(assembly);
    if (line.out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return Outcome::kSucceeded;
    }
    const std::wstring outPath = FullPath(line.out);
    const HRESULT hr = ReplacingFile(outPath).Write(text);
    if (FAILED(hr))
        return report.End({Outcome::kManifestNotWritten, "cannot write " + ToUtf8(outPath), hr, {}});
    report.Ok(std::string(line.client ? "application manifest depending on assembly "
                                      : "assembly manifest of ") +
              IdentityText(assembly.identity) + " (" + ToUtf8(dllPath) + ") written to " +
              ToUtf8(outPath));
    return Outcome::kSucceeded;
}

}  // namespace

Outcome RunManifestCommand(const CommandLine& line, Report& report)
{
    const std::wstring dllPath = FullPath(line.path.empty() ? DllBesideProgram() : line.path);
    // By identity, not by text: another spelling of the DLL's path would replace it too.
    if (!line.out.empty() && IsSameFile(FullPath(line.out), dllPath))
        return report.End({Outcome::kOutIsTheDll,
                           "--out " + ToUtf8(line.out) + " is the DLL that the manifest "
                           "describes, " + ToUtf8(dllPath) + ": it is left as it was",
                           E_INVALIDARG, {}});
    AssemblyDescription assembly;
    Failure failure;
    if (!DescribeDll(dllPath, &assembly, &failure))
        return report.End(failure);
    return Emit(line, dllPath, assembly, report);
}
