// The tools' outcome table: every outcome a user meets has its hint with every word filled in,
// a HRESULT or the package that installed the DLL picks the hint that names the cause, and the
// command line that each nuvractl command takes.
#include "tools/nuvractl/command_line.h"
#include "tools/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t kProductCode[] = L"{11111111-2222-3333-4444-555555555555}";

Repair PackageRepair()
{
    Repair repair;
    repair.packageProductCode = kProductCode;
    return repair;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

TEST(ToolOutcome, EveryFailureAndWarningHasAHintWithItsWordsFilledIn)
{
    const Outcome kWithoutHint[] = {Outcome::kSucceeded, Outcome::kFaultsFound, Outcome::kUsage,
                                    Outcome::kHarvestStepFailed};
    for (int value = 0; value <= static_cast<int>(Outcome::kAssemblyProxyStubMissing); ++value) {
        const Outcome outcome = static_cast<Outcome>(value);
        SCOPED_TRACE(value);
        bool hinted = true;
        for (const Outcome none : kWithoutHint)
            hinted = hinted && none != outcome;
        for (const Repair& repair : {Repair(), PackageRepair()}) {
            const std::string hint = HintOf({outcome, "fact", E_FAIL, "C:\\Nuvra"}, repair);
            EXPECT_EQ(hint.empty(), !hinted) << hint;
            for (const char* word : {"{repair}", "{register-file}", "{subject}"})
                EXPECT_EQ(hint.find(word), std::string::npos) << hint;
        }
    }
}

struct HintCase {
    Outcome outcome;
    HRESULT hr;
    bool byPackage;
    const char* hintStart;
    ExitCode exitCode;
};

TEST(ToolOutcome, TheHresultAndThePackagePickTheHint)
{
    const HintCase kCases[] = {
        {Outcome::kNotLoaded, HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT), false,
         "it is not a 32-bit DLL", kExitNotLoaded},
        {Outcome::kNotLoaded, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), false,
         "a DLL that it depends on is missing", kExitNotLoaded},
        {Outcome::kNotLoaded, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), false,
         "reading the file is not allowed", kExitNotLoaded},
        {Outcome::kNotLoaded, HRESULT_FROM_WIN32(ERROR_INVALID_DATA), false,
         "check that the file is a complete, 32-bit nuvra.dll", kExitNotLoaded},
        {Outcome::kRegistrationFailed, E_ACCESSDENIED, false,
         "writing to HKEY_CLASSES_ROOT needs administrator rights", kExitStepFailed},
        {Outcome::kRegistrationFailed, TYPE_E_REGISTRYACCESS, false,
         "writing to HKEY_CLASSES_ROOT needs administrator rights", kExitStepFailed},
        {Outcome::kRegistrationFailed, TYPE_E_INVDATAREAD, false,
         "the file carries no readable type library", kExitStepFailed},
        {Outcome::kRegistrationFailed, E_FAIL, false,
         "the DLL could not register itself", kExitStepFailed},
        {Outcome::kObjectFailed, REGDB_E_CLASSNOTREG, false,
         "register the DLL: nuvractl register --typelib", kExitFault},
        {Outcome::kObjectFailed, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), false,
         "the registered server file does not load", kExitFault},
        {Outcome::kObjectFailed, CLASS_E_CLASSNOTAVAILABLE, true,
         "the registered file is not the nuvra.dll that serves this class: register the right "
         "one with msiexec /fa {11111111-2222-3333-4444-555555555555} (the package",
         kExitFault},
        {Outcome::kObjectFailed, E_UNEXPECTED, false, "the server refused to make the object",
         kExitFault},
        // Refined twice: the library is missing, and the package registers it.
        {Outcome::kCallFailed, TYPE_E_LIBNOTREGISTERED, true,
         "the package registers the type library", kExitFault},
        {Outcome::kCallFailed, TYPE_E_LIBNOTREGISTERED, false,
         "regsvr32 and DllRegisterServer leave the type library out", kExitFault},
        {Outcome::kCallFailed, E_NOINTERFACE, false,
         "calls from another apartment or process cannot be marshalled: nuvractl register "
         "--typelib",
         kExitFault},
        {Outcome::kCallFailed, DISP_E_EXCEPTION, false, "the object answered with a failure",
         kExitFault},
        {Outcome::kServerFileGone, E_FAIL, false,
         "the class is registered but its server file is gone: put nuvra.dll back there, or "
         "register the copy you have with nuvractl register --typelib PATH",
         kExitFault},
    };
    for (const HintCase& row : kCases) {
        SCOPED_TRACE(row.hintStart);
        const Repair repair = row.byPackage ? PackageRepair() : Repair();
        const std::string hint = HintOf({row.outcome, "fact", row.hr, {}}, repair);
#if defined(_WIN64)
        if (row.outcome == Outcome::kNotLoaded)
            continue;  // the 64-bit build names its own bits
#endif
        EXPECT_TRUE(StartsWith(hint, row.hintStart)) << hint;
        EXPECT_EQ(ExitCodeOf(Refined(row.outcome, row.hr, repair)), row.exitCode);
        EXPECT_EQ(ExitCodeOf(row.outcome), row.exitCode);
    }
}

TEST(ToolOutcome, TheRepairNamedForOneReportLeavesTheNextOnesHints)
{
    const Failure missing{Outcome::kClassNotRegistered, "fact", REGDB_E_CLASSNOTREG, {}};
    const std::string byPackage = HintOf(missing, PackageRepair());
    EXPECT_EQ(byPackage,
              "register the DLL: msiexec /fa {11111111-2222-3333-4444-555555555555} (the package "
              "installed this nuvra.dll: repair the package, also from Apps and Features)");
    EXPECT_EQ(HintOf(missing, Repair()), "register the DLL: nuvractl register --typelib");
    EXPECT_EQ(HintOf({Outcome::kFolderGiven, "fact", E_FAIL, "C:\\Nuvra"}, Repair()),
              "give the DLL in it as PATH, for example \"C:\\Nuvra\\nuvra.dll\"");
}

struct LineCase {
    std::vector<const wchar_t*> arguments;  // after the program's name
    const char* refusal;                    // null: understood
    Command command;
    bool help;
};

TEST(NuvractlCommandLine, EachCommandTakesItsOwnOptionsAndOnePath)
{
    const LineCase kCases[] = {
        {{L"manifest", L"--client", L"--out", L"a.manifest", L"x.dll"}, nullptr,
         Command::kManifest, false},
        {{L"--typelib", L"register"}, nullptr, Command::kRegister, false},
        {{L"--out", L"a.manifest", L"manifest"}, nullptr, Command::kManifest, false},
        {{L"manifest", L"--help", L"--bogus"}, nullptr, Command::kManifest, true},
        {{L"bogus", L"/?"}, nullptr, Command::kNone, true},
        {{}, "no command given", Command::kNone, false},
        {{L"--quiet"}, "no command given", Command::kNone, false},
        {{L"--bogus", L"install"}, "unknown option \"--bogus\"", Command::kNone, false},
        {{L"install", L"--quiet"}, "unknown command \"install\"", Command::kNone, false},
        {{L"check", L"--typelib"},
         "--typelib is an option of register and unregister, not of check", Command::kCheck,
         false},
        {{L"manifest", L"--quiet"},
         "--quiet is an option of register, unregister and check, not of manifest",
         Command::kManifest, false},
        {{L"register", L"--out", L"x"}, "--out is an option of manifest, not of register",
         Command::kRegister, false},
        {{L"manifest", L"x.dll", L"--out"}, "--out needs a FILE", Command::kManifest, false},
        {{L"manifest", L"--out", L""}, "--out needs a FILE", Command::kManifest, false},
        {{L"manifest", L"--out", L"a", L"--out", L"b"}, "one --out only", Command::kManifest,
         false},
        {{L"register", L"a.dll", L""}, "PATH is empty", Command::kRegister, false},
        {{L"check", L"a.dll", L"b.dll"}, "one PATH only; \"b.dll\" is a second one",
         Command::kCheck, false},
    };
    for (const LineCase& row : kCases) {
        std::vector<wchar_t*> argv = {const_cast<wchar_t*>(L"nuvractl.exe")};
        for (const wchar_t* argument : row.arguments)
            argv.push_back(const_cast<wchar_t*>(argument));
        SCOPED_TRACE(row.refusal == nullptr ? "understood" : row.refusal);
        CommandLine line;
        Failure refusal;
        const bool understood =
            ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line, &refusal);
        ASSERT_EQ(understood, row.refusal == nullptr) << refusal.fact;
        EXPECT_EQ(line.command, row.command);
        if (!understood) {
            EXPECT_EQ(refusal.fact, row.refusal);
            EXPECT_EQ(ExitCodeOf(refusal.outcome), kExitUsage);
        } else {
            EXPECT_EQ(line.help, row.help);
        }
    }
}

TEST(NuvractlCommandLine, OptionsAndPathLandInTheLine)
{
    wchar_t* argv[] = {const_cast<wchar_t*>(L"nuvractl.exe"), const_cast<wchar_t*>(L"manifest"),
                       const_cast<wchar_t*>(L"--out"), const_cast<wchar_t*>(L"a.manifest"),
                       const_cast<wchar_t*>(L"--client"), const_cast<wchar_t*>(L"x.dll")};
    CommandLine line;
    Failure refusal;
    ASSERT_TRUE(ParseCommandLine(6, argv, &line, &refusal));
    EXPECT_TRUE(line.client);
    EXPECT_FALSE(line.quiet);
    EXPECT_EQ(line.out, L"a.manifest");
    EXPECT_EQ(line.path, L"x.dll");
    EXPECT_EQ(std::string(HelpText(line.command)).rfind("usage: nuvractl manifest ", 0), 0u);
    EXPECT_EQ(std::string(UsageErrorPrefix(line.command)), "nuvractl manifest");
}

}  // namespace
