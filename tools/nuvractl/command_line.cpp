#include "tools/nuvractl/command_line.h"

#include "tools/nuvractl/text.h"

#include <cwchar>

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

namespace {

bool Is(const wchar_t* argument, const wchar_t* word)
{
    return std::wcscmp(argument, word) == 0;
}

bool ParseCommand(const wchar_t* word, Command* command)
{
    struct Name {
        const wchar_t* word;
        Command command;
    };
    static const Name kNames[] = {
        {L"register", Command::kRegister},
        {L"unregister", Command::kUnregister},
        {L"check", Command::kCheck},
    };
    for (const Name& name : kNames) {
        if (Is(word, name.word)) {
            *command = name.command;
            return true;
        }
    }
    return false;
}

CommandLine Refuse(std::string error)
{
    CommandLine refused;
    refused.error = std::move(error);
    return refused;
}

}  // namespace

CommandLine ParseCommandLine(int argc, wchar_t** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        if (Is(argv[i], L"--help") || Is(argv[i], L"-h") || Is(argv[i], L"/?"))
            return CommandLine();
    }
    if (argc < 2)
        return Refuse("no command given");

    bool hasCommand = false;
    bool hasPath = false;
    for (int i = 1; i < argc; ++i) {
        const wchar_t* argument = argv[i];
        if (Is(argument, L"--typelib")) {
            line.typeLibrary = true;
        } else if (Is(argument, L"--quiet")) {
            line.quiet = true;
        } else if (argument[0] == L'-') {
            return Refuse("unknown option \"" + ToUtf8(argument) + "\"");
        } else if (!hasCommand) {
            if (!ParseCommand(argument, &line.command))
                return Refuse("unknown command \"" + ToUtf8(argument) + "\"");
            hasCommand = true;
        } else if (hasPath) {
            return Refuse("one PATH only; \"" + ToUtf8(argument) + "\" is a second one");
        } else if (argument[0] == L'\0') {
            return Refuse("PATH is empty");
        } else {
            line.path = argument;
            hasPath = true;
        }
    }
    if (!hasCommand)
        return Refuse("no command given");
    if (line.typeLibrary && line.command == Command::kCheck)
        return Refuse("--typelib is an option of register and unregister, not of check");
    return line;
}
