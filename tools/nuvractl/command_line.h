// nuvractl's command line: one command, the options it takes in any order, and at most one PATH.
#pragma once

#include "tools/outcome.h"

#include <string>

enum class Command { kNone, kRegister, kUnregister, kCheck, kManifest };

struct CommandLine {
    Command command = Command::kNone;
    bool help = false;         // --help, -h or /? anywhere: the command's help, and nothing else
    bool typeLibrary = false;  // --typelib: register and unregister
    bool quiet = false;        // --quiet: register, unregister and check
    bool client = false;       // --client: manifest
    std::wstring out;          // --out FILE: manifest
    std::wstring path;         // empty: the command's default
};

// False, with the failure (Outcome::kUsage) filled, when the line is not understood.
bool ParseCommandLine(int argc, wchar_t** argv, CommandLine* line, Failure* failure);

// What --help prints for the command, and a usage error of it follows: manifest has its own,
// the others share the general one, which also serves a line without a command.
const char* HelpText(Command command);
// "nuvractl", or "nuvractl manifest": how a usage error of the command starts.
const char* UsageErrorPrefix(Command command);
