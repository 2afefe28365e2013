// regscript: checks a registry script and shows what it would do, by running the registrar on
// an in-memory registry that no real registry stands behind.
#include "platform/host/native_files.h"
#include "resources/nuvra_version.h"
#include "tools/regscript/registry_listing.h"
#include "tools/regscript/script_check.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kValid = 0;
constexpr int kScriptFault = 1;
constexpr int kUsage = 2;

const char kHelp[] =
    "usage: regscript check FILE [--var NAME=VALUE]... [--strict]\n"
    "       regscript plan FILE [--var NAME=VALUE]... [--existing LISTING] [--strict]\n"
    "       regscript --help | --version\n"
    "\n"
    "Runs a registry script through the module's own registrar, in memory; no real registry\n"
    "is read or written.\n"
    "\n"
    "check  registers the script, then unregisters it, each on an empty registry, and reports\n"
    "       the first fault as FILE:LINE:COLUMN: error: what is wrong (HRESULT), LINE and\n"
    "       COLUMN counted in the file as written (before variables are expanded; CR LF ends\n"
    "       a line, a tab is one column).\n"
    "plan   prints, in order, every key and value that registration creates, overwrites or\n"
    "       removes, then every one that unregistration (of what was registered) removes.\n"
    "       A registration that fails ends the plan with its fault.\n"
    "\n"
    "Text that the registrar accepts but reads oddly (a b value with a character that is no\n"
    "hex digit, which it reads as 0) gets a FILE:LINE:COLUMN: warning: line.\n"
    "\n"
    "--var NAME=VALUE    a variable for %NAME%, once per NAME; given ones win over the\n"
    "                    module's own: APPID (empty), Module and Module_Raw\n"
    "                    (C:\\nuvra\\nuvra.dll, with apostrophes doubled as the module's\n"
    "                    resource runner gives them).\n"
    "--existing LISTING  preloads the registry from a file of lines:\n"
    "                      HKCR\\Some\\Key                   a key (and the keys above it)\n"
    "                      HKCR\\Some\\Key:Name=sz:text      a value; @ names the default value\n"
    "                    types: sz:TEXT expand:TEXT dword:HEX multi:HEX binary:HEX (multi and\n"
    "                    binary as hex bytes); blank lines and lines starting with # are skipped.\n"
    "                    plan prints keys and values in this same form.\n"
    "--strict            a warning fails the script as a fault does.\n"
    "\n"
    "The report goes to standard output, usage errors to standard error.\n"
    "exit codes: 0 the script is valid (warnings allowed unless --strict), 1 the script has a\n"
    "fault (or, with --strict, a warning), 2 usage, or a file that cannot be read as a script\n";

// The result of ParseArguments. The two paths stay wide for opening the files and become UTF-8
// only in messages; an empty path means that none was given.
struct Options {
    std::string command;
    std::wstring file;
    std::wstring existing;
    ScriptVariables variables;
    bool strict = false;
};

// Writes to standard error, so that a mistyped command line puts nothing into a report that is
// being redirected to a file.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "regscript: %s\n(regscript --help tells more)\n", problem.c_str());
    return kUsage;
}

// A file the tool cannot read at all: one line, exit code 2.
int Unreadable(const std::wstring& path, const std::string& problem)
{
    std::printf("%s: error: %s\n", NativeToUtf8(path).c_str(), problem.c_str());
    return kUsage;
}

// The callers ask only after a result other than Read, so the empty text at the end is not
// printed. The switch has no default, which lets a compiler warn when FileRead gains a result.
std::string ReadProblem(FileRead result, const std::string& detail)
{
    switch (result) {
    case FileRead::Missing:
        return "no such file (" + detail + ")";
    case FileRead::Folder:
        return "is a folder, not a file";
    case FileRead::Unreadable:
        return "cannot be read (" + detail + ")";
    case FileRead::Read:
        break;
    }
    return "";
}

// UTF-16 by its byte-order mark, or by the NUL of every second byte that text of Latin
// letters has in it.
bool LooksLikeUtf16(const std::string& bytes)
{
    // The marks are compared as char literals: where char is signed, the byte 0xFF reads as -1 and
    // would never equal the integer 0xFF.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return true;
    // Without a mark only little-endian text is recognised here: "ab" is the bytes 61 00 62 00.
    // Unmarked big-endian text starts with a NUL and is left to the NUL test in Run.
    return bytes.size() >= 4 && bytes[0] != '\0' && bytes[1] == '\0' && bytes[2] != '\0' &&
           bytes[3] == '\0';
}

ScriptVariables VariablesOf(const Options& options)
{
    ScriptVariables variables = options.variables;
    // The standard variables go after the given ones, because the registrar takes the first match
    // for a name. Put in front, they would hide a --var for the same name.
    for (const auto& standard : StandardVariables(L"C:\\nuvra\\nuvra.dll"))
        variables.push_back(standard);
    return variables;
}

void PrintChanges(const std::vector<RegistryChangeEvent>& changes)
{
    size_t printed = 0;
    for (const RegistryChangeEvent& change : changes) {
        switch (change.change) {
        case RegistryChange::KeyCreated:
            std::printf("  create key       %s\n", change.keyPath.c_str());
            break;
        case RegistryChange::KeyRemoved:
            std::printf("  remove key       %s\n", change.keyPath.c_str());
            break;
        case RegistryChange::ValueWritten:
            // Both labels are 15 characters wide, and the other lines pad theirs to match, so that
            // all paths start in the same column.
            std::printf("  %s  %s\n", change.overwrote ? "overwrite value" : "write value    ",
                        ValueLine(change.keyPath, change.valueName, change.type, change.data)
                            .c_str());
            break;
        case RegistryChange::ValueRemoved:
            std::printf("  remove value     %s\n",
                        ValueLine(change.keyPath, change.valueName, change.type, change.data)
                            .c_str());
            break;
        // Goes past the counter as well as the printing, so that a run with no other events still
        // reports "(nothing)".
        case RegistryChange::KeyNamed:
            continue;
        }
        ++printed;
    }
    if (printed == 0)
        std::printf("  (nothing)\n");
}

// Prints the warnings; the exit code they give.
int ReportWarnings(const Options& options, const std::vector<ScriptWarning>& warnings)
{
    for (const ScriptWarning& warning : warnings)
        std::printf("%s\n", FormatWarning(NativeToUtf8(options.file), warning).c_str());
    // The warnings are printed either way; strict changes only the exit code, from 0 to 1 when
    // there is at least one.
    return options.strict && !warnings.empty() ? kScriptFault : kValid;
}

int Check(const Options& options, const std::string& text)
{
    const std::string file = NativeToUtf8(options.file);
    ScriptFault fault{};
    std::vector<ScriptWarning> warnings;
    const bool valid = CheckScript(text, VariablesOf(options), fault, &warnings);
    // Warnings come out before the verdict, and for a failing script too. Their exit code counts
    // only if the script is valid, since a fault returns its own below.
    const int warned = ReportWarnings(options, warnings);
    if (!valid) {
        std::printf("%s\n", FormatFault(file, fault).c_str());
        return kScriptFault;
    }
    std::printf("%s: valid: registers and unregisters without a fault%s\n", file.c_str(),
                warnings.empty() ? "" : ", with warnings");
    return warned;
}

int Plan(const Options& options, const std::string& text)
{
    // Must come before the listing is loaded, or it would wipe the preloaded keys. Both runs below
    // then work on this one registry.
    ResetHostRegistry();
    if (!options.existing.empty()) {
        std::string listing;
        std::string detail;
        const FileRead read = NativeReadFile(options.existing, listing, detail);
        if (read != FileRead::Read)
            return Unreadable(options.existing, ReadProblem(read, detail));
        std::string error;
        // A bad listing counts as a file that cannot be read, with exit code 2, and not as a fault
        // of the script; the message holds the number of the listing's line.
        if (!LoadRegistryListing(listing, error))
            return Unreadable(options.existing, error);
    }
    const ScriptVariables variables = VariablesOf(options);
    int status = kValid;
    // The order matters: unregistration runs on what registration left, so its list shows the
    // removal of entries that this script has just made. There is no reset between the two.
    for (BOOL registering : {TRUE, FALSE}) {
        std::printf("%s:\n", registering ? "registration" : "unregistration");
        const ScriptRun run = RunScriptInMemory(text, registering, variables);
        // Printed before the result is looked at, so that a failing run still shows the changes it
        // made up to its fault.
        PrintChanges(run.events);
        // Only the registration run reports warnings, so that the same text is not warned about
        // twice.
        if (registering)
            status = ReportWarnings(options, FindWarnings(text, run));
        if (FAILED(run.hr)) {
            // What a failed registration leaves is no registration to take back.
            const ScriptFault fault = DescribeFault(text, variables, run, registering);
            std::printf("%s\n", FormatFault(NativeToUtf8(options.file), fault).c_str());
            // Replaces the code from ReportWarnings: a fault gives 1 with or without --strict.
            status = kScriptFault;
            break;
        }
    }
    ResetHostRegistry();
    return status;
}

// Fills options from the command line, or returns false with problem set at the first mistake. The
// UTF-8 copies serve comparisons and messages while the values are taken from wide; both lists
// share one index and must stay the same length.
bool ParseArguments(const std::vector<std::wstring>& wide, Options& options,
                    std::string& problem)
{
    std::vector<std::string> arguments;
    for (const std::wstring& argument : wide)
        arguments.push_back(NativeToUtf8(argument));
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
        // Checked before either option is handled, so that the ++i in the branches below cannot
        // run past the end.
        if (takesValue && i + 1 == arguments.size()) {
            problem = argument + " needs a value";
            return false;
        }
        if (argument == "--var") {
            const std::wstring& pair = wide[++i];
            const size_t equals = pair.find(L'=');
            // A name is required but a value is not: "NAME=" defines an empty variable, while
            // "=VALUE" is refused. Only the first equals sign splits, so "A=b=c" gives A the value
            // b=c.
            if (equals == std::wstring::npos || equals == 0) {
                // The index has already moved on, so arguments[i] is the pair here, while argument
                // still refers to the option.
                problem = "--var takes NAME=VALUE, not '" + arguments[i] + "'";
                return false;
            }
            const std::wstring name = pair.substr(0, equals);
            for (const auto& given : options.variables) {
                // The registrar finds the first of two names that differ in case alone.
                if (FoldHostName(NativeToUtf8(given.first)) == FoldHostName(NativeToUtf8(name))) {
                    problem = "--var " + NativeToUtf8(name) + " is given twice";
                    return false;
                }
            }
            options.variables.emplace_back(name, pair.substr(equals + 1));
        } else if (argument == "--existing" && options.command == "plan") {
            if (!options.existing.empty()) {
                problem = "--existing is given twice";
                return false;
            }
            options.existing = wide[++i];
        } else if (argument == "--strict") {
            options.strict = true;
        } else if (argument[0] == '-' || !options.file.empty()) {
            // Takes unknown options, a second FILE, and --existing under check, which the branch
            // above accepts for plan alone.
            problem = "unexpected argument '" + argument + "'";
            return false;
        } else {
            options.file = wide[i];
        }
    }
    if (options.file.empty()) {
        problem = "no script FILE given";
        return false;
    }
    return true;
}

int Run(int argc, char** argv)
{
    const std::vector<std::wstring> arguments = NativeArguments(argc, argv);
    for (const std::wstring& argument : arguments) {
        if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
            std::fputs(kHelp, stdout);
            return kValid;
        }
    }
    if (arguments.size() == 1 && arguments[0] == L"--version") {
        std::fputs("regscript " NUVRA_VERSION_TEXT "\n", stdout);
        return kValid;
    }
    Options options;
    std::string problem;
    if (!ParseArguments(arguments, options, problem))
        return Usage(problem);
    std::string text;
    std::string detail;
    const FileRead read = NativeReadFile(options.file, text, detail);
    if (read != FileRead::Read)
        return Unreadable(options.file, ReadProblem(read, detail));
    if (LooksLikeUtf16(text))
        return Unreadable(options.file, "the script is saved as UTF-16, which the registrar "
                                        "does not read: save it as ANSI or UTF-8");
    if (text.find('\0') != std::string::npos) {
        std::printf("%s: error: the script holds a NUL byte, where the interpreter would stop "
                    "reading\n", NativeToUtf8(options.file).c_str());
        return kScriptFault;
    }
    return options.command == "check" ? Check(options, text) : Plan(options, text);
}

}  // namespace

int main(int argc, char** argv)
{
    // Turns a standard exception from anywhere below into one line and exit code 2; uncaught, it
    // would end the process without a code that callers can tell apart.
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        std::printf("regscript: error: %s\n", failure.what());
        return kUsage;
    }
}
