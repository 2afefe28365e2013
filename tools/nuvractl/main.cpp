// nuvractl: installs, checks and diagnoses nuvra.dll, driving it only through its exports and
// COM, as a client does.
#include "tools/nuvractl/check.h"
#include "tools/nuvractl/com_apartment.h"
#include "tools/nuvractl/command_line.h"
#include "tools/nuvractl/console_output.h"
#include "tools/nuvractl/manifest_command.h"
#include "tools/nuvractl/registration.h"
#include "tools/nuvractl/report.h"

#include "platform/windows_api.h"
#include "resources/nuvra_version.h"

#include <cstdio>

namespace {

Outcome Run(const CommandLine& line, Report& report)
{
    switch (line.command) {
    case Command::kCheck: return RunCheck(line, report);
    case Command::kManifest: return RunManifestCommand(line, report);
    default: return RunRegistration(line, report);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wcscmp(argv[1], L"--version") == 0) {
        WriteText(stdout, "nuvractl " NUVRA_VERSION_TEXT "\n");
        return ExitCodeOf(Outcome::kSucceeded);
    }
    CommandLine line;
    Failure refusal;
    if (!ParseCommandLine(argc, argv, &line, &refusal)) {
        WriteText(stderr, std::string(UsageErrorPrefix(line.command)) + ": " + refusal.fact +
                              "\n\n" + HelpText(line.command));
        return ExitCodeOf(refusal.outcome);
    }
    if (line.help) {
        WriteText(stdout, HelpText(line.command));
        return ExitCodeOf(Outcome::kSucceeded);
    }
    // A DLL that does not load is reported here, never in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    Report report(line.quiet);
    const ComApartment com;
    if (FAILED(com.result)) {
        report.Fail({Outcome::kComNotStarted, "COM did not start in nuvractl", com.result, {}});
        // check's exit code says only whether it found a fault.
        return ExitCodeOf(line.command == Command::kCheck ? Outcome::kFaultsFound
                                                          : Outcome::kComNotStarted);
    }
    return ExitCodeOf(Run(line, report));
}
