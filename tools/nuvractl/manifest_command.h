// nuvractl manifest [--client] [--out FILE] [PATH]: the assembly manifest that lets clients use
// the DLL without registration, or the application manifest that depends on it.
#pragma once

#include "tools/nuvractl/command_line.h"
#include "tools/nuvractl/report.h"

// Needs COM started on the calling thread.
Outcome RunManifestCommand(const CommandLine& line, Report& report);
