// nuvractl: installs, checks and diagnoses nuvra.dll, driving it only through its exports and
// COM, as a client does.
#include "tools/nuvractl/check.h"
#include "tools/nuvractl/com_apartment.h"
#include "tools/nuvractl/command_line.h"
#include "tools/nuvractl/console_output.h"
#include "tools/nuvractl/exit_codes.h"
#include "tools/nuvractl/manifest_command.h"
#include "tools/nuvractl/registration.h"
#include "tools/nuvractl/report.h"

#include "platform/windows_api.h"
#include "resources/nuvra_version.h"

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wcscmp(argv[1], L"--version") == 0) {
        WriteText(stdout, "nuvractl " NUVRA_VERSION_TEXT "\n");
        return kExitSuccess;
    }
    // manifest has options of its own and reads its command line itself.
    if (argc > 1 && std::wcscmp(argv[1], L"manifest") == 0)
        return RunManifestCommand(argc - 1, argv + 1);
    const CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        WriteText(stderr, "nuvractl: " + line.error + "\n\n" + kUsage);
        return kExitUsage;
    }
    if (line.command == Command::kHelp) {
        WriteText(stdout, kUsage);
        return kExitSuccess;
    }
    // A DLL that does not load is reported here, never in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    Report report(line.quiet);
    const ComApartment com;
    if (FAILED(com.result)) {
        report.Fail("COM did not start in nuvractl", com.result,
                    "the system is short of resources or COM is damaged: close other programs, and "
                    "restart Windows if it persists");
        return line.command == Command::kCheck ? kExitCheckFault : kExitEntryPointFailed;
    }
    if (line.command == Command::kCheck)
        return RunCheck(line, report);
    return RunRegistration(line, report);
}
