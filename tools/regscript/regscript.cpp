// regscript: checks a registry script and shows what it would do, against an in-memory registry
// that no real registry stands behind.
#include "common/wide_text.h"
#include "tools/regscript/registry_listing.h"
#include "tools/regscript/script_check.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kValid = 0;
constexpr int kScriptFault = 1;
constexpr int kUsage = 2;

const char kHelp[] =
    "usage: regscript check FILE [--var NAME=VALUE]...\n"
    "       regscript plan FILE [--var NAME=VALUE]... [--existing LISTING]\n"
    "       regscript --help\n"
    "\n"
    "Runs a registry script in memory; no real registry is read or written.\n"
    "\n"
    "check  registers the script, then unregisters it, each on an empty registry, and reports\n"
    "       the first fault as FILE:LINE:COLUMN: error: what is wrong (HRESULT), LINE and\n"
    "       COLUMN counted in the file as written (before variables are expanded; CR LF ends\n"
    "       a line, a tab is one column).\n"
    "plan   prints, in order, every key and value that registration creates, overwrites or\n"
    "       removes, then every one that unregistration (of what was registered) removes.\n"
    "\n"
    "--var NAME=VALUE    a variable for %NAME%; given ones win over the module's own:\n"
    "                    APPID (empty), Module and Module_Raw (C:\\nuvra\\nuvra.dll, with\n"
    "                    apostrophes doubled as the module's resource runner gives them).\n"
    "--existing LISTING  preloads the registry from a file of lines:\n"
    "                      HKCR\\Some\\Key                   a key (and the keys above it)\n"
    "                      HKCR\\Some\\Key:Name=sz:text      a value; @ names the default value\n"
    "                    types: sz:TEXT expand:TEXT dword:HEX multi:HEX binary:HEX (multi and\n"
    "                    binary as hex bytes); blank lines and lines starting with # are skipped.\n"
    "                    plan prints keys and values in this same form.\n"
    "\n"
    "exit codes: 0 the script is valid, 1 the script has a fault, 2 usage or an unreadable file\n";

struct Options {
    std::string command;
    std::string file;
    std::string existing;
    std::vector<std::pair<std::string, std::string>> variables;
};

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "regscript: %s\n(regscript --help tells more)\n", problem.c_str());
    return kUsage;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

ScriptVariables VariablesOf(const Options& options)
{
    ScriptVariables variables;
    for (const auto& variable : options.variables)
        variables.emplace_back(Widen(variable.first), Widen(variable.second));
    for (const auto& standard : StandardVariables(L"C:\\nuvra\\nuvra.dll"))
        variables.push_back(standard);
    return variables;
}

void PrintChanges(const std::vector<RegistryChangeEvent>& changes)
{
    for (const RegistryChangeEvent& change : changes) {
        switch (change.change) {
        case RegistryChange::KeyCreated:
            std::printf("  create key       %s\n", change.keyPath.c_str());
            break;
        case RegistryChange::KeyRemoved:
            std::printf("  remove key       %s\n", change.keyPath.c_str());
            break;
        case RegistryChange::ValueWritten:
            std::printf("  %s  %s\n", change.overwrote ? "overwrite value" : "write value    ",
                        ValueLine(change.keyPath, change.valueName, change.type, change.data)
                            .c_str());
            break;
        case RegistryChange::ValueRemoved:
            std::printf("  remove value     %s\n",
                        ValueLine(change.keyPath, change.valueName, change.type, change.data)
                            .c_str());
            break;
        }
    }
    if (changes.empty())
        std::printf("  (nothing)\n");
}

int Check(const Options& options, const std::string& text)
{
    ScriptFault fault{};
    if (!CheckScript(text, VariablesOf(options), fault)) {
        std::fprintf(stderr, "%s\n", FormatFault(options.file, fault).c_str());
        return kScriptFault;
    }
    std::printf("%s: valid: registers and unregisters without a fault\n", options.file.c_str());
    return kValid;
}

int Plan(const Options& options, const std::string& text)
{
    ResetHostRegistry();
    if (!options.existing.empty()) {
        std::string listing;
        if (!ReadFile(options.existing, listing))
            return Usage("cannot read the listing " + options.existing);
        std::string error;
        if (!LoadRegistryListing(listing, error))
            return Usage(options.existing + ": " + error);
    }
    const ScriptVariables variables = VariablesOf(options);
    int status = kValid;
    for (BOOL registering : {TRUE, FALSE}) {
        std::printf("%s:\n", registering ? "registration" : "unregistration");
        const ScriptRun run = RunScriptInMemory(text, registering, variables);
        PrintChanges(run.changes);
        if (FAILED(run.hr)) {
            const ScriptFault fault = DescribeFault(text, variables, run, registering);
            std::fprintf(stderr, "%s\n", FormatFault(options.file, fault).c_str());
            status = kScriptFault;
            break;
        }
    }
    ResetHostRegistry();
    return status;
}

bool ParseArguments(int argc, char** argv, Options& options, std::string& problem)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        problem = "no command: use check or plan";
        return false;
    }
    options.command = arguments[0];
    if (options.command != "check" && options.command != "plan") {
        problem = "unknown command '" + options.command + "': use check or plan";
        return false;
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--var" || argument == "--existing";
        if (takesValue && i + 1 == arguments.size()) {
            problem = argument + " needs a value";
            return false;
        }
        if (argument == "--var") {
            const std::string& pair = arguments[++i];
            const size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) {
                problem = "--var takes NAME=VALUE, not '" + pair + "'";
                return false;
            }
            options.variables.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else if (argument == "--existing" && options.command == "plan") {
            options.existing = arguments[++i];
        } else if (argument[0] == '-' || !options.file.empty()) {
            problem = "unexpected argument '" + argument + "'";
            return false;
        } else {
            options.file = argument;
        }
    }
    if (options.file.empty()) {
        problem = "no script FILE given";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kHelp, stdout);
            return kValid;
        }
    }
    Options options;
    std::string problem;
    if (!ParseArguments(argc, argv, options, problem))
        return Usage(problem);
    std::string text;
    if (!ReadFile(options.file, text))
        return Usage("cannot read the script " + options.file);
    if (text.find('\0') != std::string::npos) {
        std::fprintf(stderr, "%s: error: the script holds a NUL byte, where the interpreter "
                             "would stop reading\n", options.file.c_str());
        return kScriptFault;
    }
    return options.command == "check" ? Check(options, text) : Plan(options, text);
}
