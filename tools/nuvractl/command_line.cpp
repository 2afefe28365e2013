#include "tools/nuvractl/command_line.h"

#include "tools/nuvractl/text.h"

#include <cwchar>

namespace {

const char kUsage[] =
    "usage: nuvractl COMMAND [--typelib] [--quiet] [PATH]\n"
    "\n"
    "Installs, checks and diagnoses nuvra.dll, the in-process server of the QelAutoUpdate\n"
    "class (ProgID Nuvra.QelAutoUpdate).\n"
    "\n"
    "commands:\n"
    "  register [--typelib] [PATH]    load the DLL and call its DllRegisterServer; --typelib\n"
    "                                 registers the type library it carries first, which\n"
    "                                 scripts need to call its methods by name\n"
    "  unregister [--typelib] [PATH]  call the DLL's DllUnregisterServer; --typelib then\n"
    "                                 removes its type library\n"
    "  check [PATH]                   one line per fact of the registration, then the object\n"
    "                                 made by its ProgID and called in every way a client does\n"
    "  manifest [--client] [--out FILE] [PATH]\n"
    "                                 the manifest with which programs use the DLL without\n"
    "                                 registration (nuvractl manifest --help tells more)\n"
    "options:\n"
    "  --typelib  also register or remove the type library (register and unregister only)\n"
    "  --quiet    print only failures\n"
    "  --help     print this text\n"
    "  --version  print nuvractl's version, which is that of the nuvra.dll built with it\n"
    "PATH is the DLL. register and unregister default to the nuvra.dll beside nuvractl.exe;\n"
    "check defaults to the registered server, and with PATH also checks that it is that file.\n"
    "A register that fails takes back what it wrote, and says so. An unregister whose DLL and\n"
    "registered server file are both gone removes nuvra's keys by their fixed identifiers.\n"
    "The report goes to standard output; a usage error to standard error.\n"
    "\n"
    "exit codes:\n"
    "  0  everything held (a warning of check does not change it)\n"
    "  1  check found a fault\n"
    "  2  usage error, also no command at all\n"
    "  3  register/unregister: the file does not load, or PATH is a folder\n"
    "  4  register/unregister: the file has no DllRegisterServer/DllUnregisterServer\n"
    "  5  register/unregister: the registration failed, or PATH cannot be registered as it is\n";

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

struct CommandRow {
    const wchar_t* word;
    Command command;
    const char* name;  // as usage errors introduce themselves
    const char* help;
};

const CommandRow kCommands[] = {
    {L"register", Command::kRegister, "nuvractl", kUsage},
    {L"unregister", Command::kUnregister, "nuvractl", kUsage},
    {L"check", Command::kCheck, "nuvractl", kUsage},
    {L"manifest", Command::kManifest, "nuvractl manifest", kManifestHelp},
};

constexpr unsigned Bit(Command command)
{
    return 1u << static_cast<unsigned>(command);
}

enum class Option { kTypeLibrary, kQuiet, kClient, kOut };

struct OptionRow {
    const wchar_t* word;
    Option option;
    bool takesFile;
    unsigned commands;        // the commands that take it, as bits of Bit()
    const char* commandNames;                 // the same, as a refusal names them
};

const OptionRow kOptions[] = {
    {L"--typelib", Option::kTypeLibrary, false, Bit(Command::kRegister) | Bit(Command::kUnregister),
     "register and unregister"},
    {L"--quiet", Option::kQuiet, false,
     Bit(Command::kRegister) | Bit(Command::kUnregister) | Bit(Command::kCheck),
     "register, unregister and check"},
    {L"--client", Option::kClient, false, Bit(Command::kManifest), "manifest"},
    {L"--out", Option::kOut, true, Bit(Command::kManifest), "manifest"},
};

bool Is(const wchar_t* argument, const wchar_t* word)
{
    return std::wcscmp(argument, word) == 0;
}

bool IsHelp(const wchar_t* argument)
{
    return Is(argument, L"--help") || Is(argument, L"-h") || Is(argument, L"/?");
}

const CommandRow* FindCommand(const wchar_t* word)
{
    for (const CommandRow& row : kCommands) {
        if (Is(word, row.word))
            return &row;
    }
    return nullptr;
}

const CommandRow* RowOf(Command command)
{
    for (const CommandRow& row : kCommands) {
        if (row.command == command)
            return &row;
    }
    return nullptr;
}

const OptionRow* FindOption(const wchar_t* word)
{
    for (const OptionRow& row : kOptions) {
        if (Is(word, row.word))
            return &row;
    }
    return nullptr;
}

bool Takes(const OptionRow& option, Command command)
{
    return (option.commands & Bit(command)) != 0;
}

// The argument that names the command: the first word that is neither an option nor an
// option's FILE; argc when there is none.
int CommandIndex(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != L'-')
            return i;
        const OptionRow* option = FindOption(argv[i]);
        if (option != nullptr && option->takesFile)
            ++i;
    }
    return argc;
}

Failure UsageError(std::string fact)
{
    return {Outcome::kUsage, std::move(fact), S_OK, {}};
}

void Set(CommandLine* line, Option option, const wchar_t* file)
{
    switch (option) {
    case Option::kTypeLibrary: line->typeLibrary = true; break;
    case Option::kQuiet: line->quiet = true; break;
    case Option::kClient: line->client = true; break;
    case Option::kOut: line->out = file; break;
    }
}

}  // namespace

bool ParseCommandLine(int argc, wchar_t** argv, CommandLine* line, Failure* failure)
{
    *line = CommandLine();
    const int commandIndex = CommandIndex(argc, argv);
    const CommandRow* command = commandIndex < argc ? FindCommand(argv[commandIndex]) : nullptr;
    if (command != nullptr)
        line->command = command->command;
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            line->help = true;
            return true;
        }
    }
    if (argc < 2)
        return Fail(failure, UsageError("no command given"));

    bool hasPath = false;
    for (int i = 1; i < argc; ++i) {
        const wchar_t* argument = argv[i];
        if (i == commandIndex) {
            if (command == nullptr)
                return Fail(failure, UsageError("unknown command \"" + ToUtf8(argument) + "\""));
            continue;
        }
        if (argument[0] == L'-') {
            const OptionRow* option = FindOption(argument);
            if (option == nullptr)
                return Fail(failure, UsageError("unknown option \"" + ToUtf8(argument) + "\""));
            if (command != nullptr && !Takes(*option, command->command))
                return Fail(failure, UsageError(ToUtf8(argument) + " is an option of " +
                                                option->commandNames + ", not of " +
                                                ToUtf8(command->word)));
            const wchar_t* file = nullptr;
            if (option->takesFile) {
                if (i + 1 >= argc || argv[i + 1][0] == L'\0')
                    return Fail(failure, UsageError(ToUtf8(argument) + " needs a FILE"));
                if (!line->out.empty())
                    return Fail(failure, UsageError("one " + ToUtf8(argument) + " only"));
                file = argv[++i];
            }
            Set(line, option->option, file);
        } else if (argument[0] == L'\0') {
            return Fail(failure, UsageError("PATH is empty"));
        } else if (hasPath) {
            return Fail(failure, UsageError("one PATH only; \"" + ToUtf8(argument) + "\" is a second one"));
        } else {
            line->path = argument;
            hasPath = true;
        }
    }
    if (command == nullptr)
        return Fail(failure, UsageError("no command given"));
    return true;
}

const char* HelpText(Command command)
{
    const CommandRow* row = RowOf(command);
    return row == nullptr ? kUsage : row->help;
}

const char* UsageErrorPrefix(Command command)
{
    const CommandRow* row = RowOf(command);
    return row == nullptr ? "nuvractl" : row->name;
}
