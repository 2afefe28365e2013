// nuvractl manifest [--client] [--out FILE] [PATH]: the assembly manifest that lets clients use
// the DLL without registration, or the application manifest that depends on it.
#pragma once

// argv[0] is the word "manifest"; the command reads the rest itself. Returns a ManifestExitCode.
int RunManifestCommand(int argc, wchar_t** argv);
