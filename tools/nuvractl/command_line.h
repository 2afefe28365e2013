// nuvractl's command line: one command, its options in any order, and at most one PATH.
#pragma once

#include <string>

enum class Command { kHelp, kRegister, kUnregister, kCheck };

struct CommandLine {
    Command command = Command::kHelp;
    bool typeLibrary = false;  // --typelib
    bool quiet = false;        // --quiet
    std::wstring path;         // empty: the command's default
    std::string error;         // set when the line is not understood
};

CommandLine ParseCommandLine(int argc, wchar_t** argv);

// The text that --help prints, and a usage error follows.
extern const char kUsage[];
