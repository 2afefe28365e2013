// nuvractl as an installer or a person runs it: its exit codes and what it prints, for the
// round trip, for each fault that check reports, and for files and command lines it refuses.
#include "common/library_platform.h"
#include "common/kernel_handle.h"
#include "common/loaded_dll.h"
#include "common/utf8_text.h"
#include "import_patch.h"
#include "program_run.h"
#include "registry_reads.h"
#include "registry_dump.h"
#include "regsvr32_run.h"
#include "scratch_folder.h"
#include "short_path_stand_ins.h"

#include "interface/identifiers.h"
#include "registrar/registry_key.h"
#include "tools/nuvractl/registration_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The build's own architecture and the other one, as nuvractl names them.
#if defined(_WIN64)
constexpr char kOwnBits[] = "64-bit";
// Registry view flag of the architecture this build is not. KeyInOtherView passes it when creating
// and deleting, and KeyExists when looking, so the same test text covers both builds with the
// views swapped.
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
constexpr char kOtherViewName[] = "32-bit";
// The five leading blanks are part of the expected text: hints stand indented below the line they
// explain, and ExpectInOrder compares them character for character.
constexpr char kOtherViewHint[] = "     hint: this is the 64-bit DLL, for 64-bit clients";
#else
constexpr char kOwnBits[] = "32-bit";
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
constexpr char kOtherViewName[] = "64-bit";
constexpr char kOtherViewHint[] =
    "     hint: this is the 32-bit DLL; a 64-bit client needs nuvra.dll from bin64";
#endif

// Paths below HKEY_CLASSES_ROOT. The interface key and the proxy class key share one identifier,
// because the proxy/stub is registered under the interface's own IID; the two keys are still
// written and removed separately.
const char kClassKey[] = "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}";
const char kProxyClassKey[] = "CLSID\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
const char kInterfaceKey[] = "Interface\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
const char kTypeLibraryKey[] = "TypeLib\\{3F92D8BA-811E-43B7-8691-FD08856BB7ED}";
// The top-level keys of a full registration. RemoveRegistration clears exactly these, and
// HasNuvraKey and the clean-up tests look for exactly these, so a key that the registration gains
// has to be added here or it outlives the tests unnoticed.
const char* const kRegisteredKeys[] = {kClassKey, kProxyClassKey, kInterfaceKey, kTypeLibraryKey,
                                       "Nuvra.QelAutoUpdate.1", "Nuvra.QelAutoUpdate"};

// nuvractl.exe beside the test program, with the arguments as a command line gets them, and
// its two streams redirected to files, as `nuvractl check > log` does.
ProgramRun RunNuvractl(const std::string& arguments)
{
    // The program's path is quoted because its folder may contain blanks. The arguments are
    // appended as they stand, so a caller that passes a path puts the quotes around it itself.
    const std::string command = "\"" + LoadedDll::ProgramFolder() + "nuvractl.exe\" " + arguments;
    // The command line as wide text: a path outside the ANSI code page reaches nuvractl whole.
    return RunCapturing(FromUtf8(command));
}

// Brings the registry back to the state without a registration, from whatever state a test left.
// Both results are ignored on purpose: a key that is already gone makes the calls fail, and that
// is the wanted state. The second call takes a key that the tree deletion might leave standing.
void RemoveRegistration()
{
    for (const char* path : kRegisteredKeys) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, path);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, path);
    }
}

// Writes one string below HKEY_CLASSES_ROOT, creating the key if it is not there;
// OtherPlatformLibraryEntryIsNotThisBuildsRegistration relies on that to plant an entry. A null
// name means the key's default value. False if either the key or the value could not be written;
// without the key, the write is not tried.
bool SetString(const std::string& path, const char* name, const std::string& value)
{
    CRegistryKey key;
    return key.Create(HKEY_CLASSES_ROOT, path.c_str(), nullptr, 0, KEY_WRITE, nullptr, nullptr) ==
               ERROR_SUCCESS &&
           key.WriteString(name, value.c_str(), REG_SZ) == ERROR_SUCCESS;
}

// What a tool that registers the type library on its own does: the interface's proxy/stub
// entry becomes the type-library marshaler.
HRESULT RegisterTypeLibraryAlone()
{
    const std::string path = LoadedDll::DefaultPath();
    // Widened character by character, which gives the right path as long as it is plain ASCII.
    // Paths that may hold other characters go through FromUtf8 instead, as in
    // RegisterTypeLibraryFile.
    const std::wstring widePath(path.begin(), path.end());
    ComRef<ITypeLib> library;
    return LoadTypeLibEx(widePath.c_str(), REGKIND_REGISTER, library.Out());
}

// Every test of this fixture starts and ends without a registration. The registry is shared by all
// processes, so two runs of these tests at the same time would delete each other's keys.
class Nuvractl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no buffer the call returns the size needed, which is not zero as soon as the
        // variable is set, even to an empty text. The run thus has to say beforehand whether it
        // expects WoW64; otherwise the test of the other registry view could be skipped without
        // anyone noticing. A mismatch ends the test before its body.
        ASSERT_EQ(RunsUnderWow64(), GetEnvironmentVariableA("NUVRA_EXPECT_WOW64", nullptr, 0) != 0);
        RemoveRegistration();
    }
    // Runs after a failed ASSERT in the body or in SetUp as well, so a test that stops halfway
    // does not hand its keys to the next one.
    void TearDown() override { RemoveRegistration(); }

    const std::string dllPath = LoadedDll::DefaultPath();
};

// The lines of a successful check, in their order.
const char* const kHealthyCheck[] = {
    "ok   class HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}: InprocServer32 = ",
    "ok   server file ",
    "ok   ThreadingModel = Apartment\n",
    "ok   ProgID Nuvra.QelAutoUpdate.1 -> {A38C6108-AFE2-41D7-943C-5186D435B9F7}\n",
    "ok   ProgID Nuvra.QelAutoUpdate -> {A38C6108-AFE2-41D7-943C-5186D435B9F7}\n",
    "ok   type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 registered: ",
    "ok   interface IQelAutoUpdate is marshalled by nuvra.dll's proxy/stub "
    "{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA} in ",
    "ok   object made by ProgID Nuvra.QelAutoUpdate\n",
    "ok   SetForceUpdateFlag and ExecUpdate answer S_OK through the vtable\n",
    "ok   SetForceUpdateFlag and ExecUpdate answer S_OK through IDispatch by name\n",
    "ok   SetForceUpdateFlag and ExecUpdate answer S_OK from a second apartment, through "
    "nuvra.dll's proxy\n",
    "check: everything held\n",
};

// Looks for each text behind the end of the previous match. The texts may be mere beginnings of
// lines, and other output may stand between them. With the output "ok a, ok b", the texts {"ok b",
// "ok a"} fail at the second, because the search for it starts behind "ok b".
void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = output.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n"
                                            << output;
        // A text that is missing leaves the position where it was, so the texts after it are still
        // judged on their own and one missing line does not bring down the rest.
        if (found != std::string::npos)
            at = found + line.size();
    }
}

// Walks one registration through its whole life: register, check in three spellings of the path,
// unregister, then check and unregister once more with nothing there. Each step depends on the
// state that the one before it left, hence the ASSERTs on the first two commands that change the
// registry.
TEST_F(Nuvractl, RegisterCheckAndUnregisterRoundTrip)
{
    const ProgramRun registered = RunNuvractl("register --typelib");
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    // The type library first: its registration hands the interface to the type-library
    // marshaler, and DllRegisterServer gives it back to the DLL's proxy/stub.
    ExpectInOrder(registered.output,
                  {"ok   type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 registered from " +
                       dllPath + "\n",
                   "ok   DllRegisterServer in " + dllPath + " succeeded\n"});
    // The proof that the order of the two registrations was right. Had the type library gone in
    // last, this value would name the type-library marshaler, the state that the check table
    // reports with a warning.
    EXPECT_EQ(ReadStringValue(HKEY_CLASSES_ROOT, std::string(kInterfaceKey) + "\\ProxyStubClsid32"),
              "{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}");

    const ProgramRun checked = RunNuvractl("check");
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    // The braces hold two iterators, not two lines: a pointer into the array does not convert to
    // std::string, so the vector's range constructor is chosen and the whole array is copied.
    ExpectInOrder(checked.output, {std::begin(kHealthyCheck), std::end(kHealthyCheck)});
    EXPECT_FALSE(checked.Shows("FAIL")) << checked.output;
    // The exit code does not cover this: check ends with 0 when it has warnings but no faults.
    EXPECT_FALSE(checked.Shows("warn")) << checked.output;
    const ProgramRun checkedByPath = RunNuvractl("check \"" + dllPath + "\"");
    EXPECT_EQ(checkedByPath.exitCode, 0) << checkedByPath.output;
    EXPECT_TRUE(checkedByPath.Shows("ok   server file " + dllPath + " exists and is the one given\n"))
        << checkedByPath.output;
    // Paths are compared as the file system does, without case.
    std::string upperPath = dllPath;
    // Works in place on the counted characters, so the string keeps its length and needs no room
    // for a terminator.
    CharUpperBuffA(&upperPath[0], static_cast<DWORD>(upperPath.size()));
    const ProgramRun checkedByUpperPath = RunNuvractl("check \"" + upperPath + "\"");
    EXPECT_EQ(checkedByUpperPath.exitCode, 0) << checkedByUpperPath.output;

    const ProgramRun unregistered = RunNuvractl("unregister --typelib");
    ASSERT_EQ(unregistered.exitCode, 0) << unregistered.output;
    ExpectInOrder(unregistered.output,
                  {"ok   DllUnregisterServer in " + dllPath + " succeeded\n",
                   "ok   type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 removed\n"});
    // Looks at the registry itself and not at the report, which names just the server and the type
    // library.
    for (const char* path : kRegisteredKeys)
        EXPECT_FALSE(KeyExists(path)) << path;

    const ProgramRun gone = RunNuvractl("check");
    // A fault found by check is exit code 1. The line below the FAIL line starts with the error
    // code, here the one for a class that is not registered; what follows the code is not
    // compared.
    EXPECT_EQ(gone.exitCode, 1) << gone.output;
    EXPECT_TRUE(gone.Shows("FAIL class QelAutoUpdate is not registered: no "
                           "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
                           "     0x80040154 "))
        << gone.output;

    // Unregistering what is not registered is no failure, as with regsvr32 /u.
    const ProgramRun again = RunNuvractl("unregister --typelib");
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(again.Shows("ok   type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 was not "
                            "registered\n"))
        << again.output;
}

// Quiet mode has to drop the ok lines and the closing summary but keep the failures. Registering
// without --typelib gives check something to fail on, so that both halves can be seen in one run.
TEST_F(Nuvractl, QuietPrintsOnlyFailures)
{
    const ProgramRun registered = RunNuvractl("register --quiet");
    EXPECT_EQ(registered.exitCode, 0);
    EXPECT_EQ(registered.output, "");
    // Without the type library: calls by name fail, and only the failures are printed.
    const ProgramRun checked = RunNuvractl("check --quiet");
    EXPECT_EQ(checked.exitCode, 1);
    // Compares the first five characters, so nothing may come before the first failure. Empty or
    // shorter output does not compare equal and fails here too.
    EXPECT_EQ(checked.output.compare(0, 5, "FAIL "), 0) << checked.output;
    EXPECT_FALSE(checked.Shows("ok   ")) << checked.output;
    EXPECT_FALSE(checked.Shows("check: ")) << checked.output;
    EXPECT_EQ(RunNuvractl("unregister --quiet").output, "");
}

// A state of the registry that check must report, made after `register --typelib`.
struct CheckCase {
    // Name of the row, shown by SCOPED_TRACE when one of its expectations fails.
    const char* fault;
    // Turns a complete registration into the faulty state. It returns nothing because the ASSERT
    // macros need a void function; a failed one leaves the lambda but not the test, so the check
    // behind it still runs and prints its report.
    std::function<void()> make;
    // 0 when the row leads to warnings at most, 1 as soon as check reports a fault.
    long exitCode;
    std::vector<std::string> lines;  // in this order in the output
};

// Has to stay above kCheckCases: the rows copy its text while the file's globals are being
// initialised, which happens in the order of their definitions.
const std::string kGone = "C:\\nuvra-gone\\nuvra.dll";

// Registers a type library file in the place of NUVRALib, as an older installation did.
void RegisterTypeLibraryFile(const std::string& path)
{
    ComRef<ITypeLib> library;
    // The library is loaded from a UTF-8 path and registered in the same call. The ASSERT ends
    // this helper alone; a caller that must stop as well has to test for the failure itself.
    ASSERT_EQ(LoadTypeLibEx(FromUtf8(path).c_str(), REGKIND_REGISTER, library.Out()), S_OK);
}

// One row for each state that check tells apart. Rows do not build on each other, since the test
// makes a fresh full registration before each. Where a line is cut off behind an error code or in
// mid-sentence, the rest is left open on purpose.
const CheckCase kCheckCases[] = {
    {"the type library is not registered",
     [] {
         // Two commands, because the registration made before each row includes the type library
         // and a plain register would leave it there. The result has two faults, the missing
         // library and the call by name that needs it; the call from a second apartment goes
         // through the DLL's proxy/stub and still works.
         ASSERT_EQ(RunNuvractl("unregister --typelib").exitCode, 0);
         ASSERT_EQ(RunNuvractl("register").exitCode, 0);
     },
     1,
     {"FAIL type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 is not registered\n"
      "     0x8002801D ",
      "     hint: regsvr32 and DllRegisterServer leave the type library out",
      // Everything but calls by name still works.
      "ok   SetForceUpdateFlag and ExecUpdate answer S_OK through the vtable\n",
      "FAIL SetForceUpdateFlag through IDispatch by name does not answer S_OK\n",
      "ok   SetForceUpdateFlag and ExecUpdate answer S_OK from a second apartment",
      "check: 2 fault(s), 0 warning(s)\n"}},
    {"the registered server file is gone",
     [] {
         // The default value of InprocServer32 is the path that COM loads. Just this value
         // changes, so the class line is still ok and the fault falls on the file; check then
         // leaves the object alone instead of reporting a failed creation too.
         ASSERT_TRUE(SetString(std::string(kClassKey) + "\\InprocServer32", nullptr, kGone));
     },
     1,
     {"ok   class HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}: InprocServer32 = " +
          kGone + "\n",
      "FAIL the registered server file " + kGone + " does not exist\n     0x80070002 ",
      "     hint: the class is registered but its server file is gone",
      "the object was not tried, for want of a registered server file\n"}},
    {"the class is not registered",
     [] { ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey), 0); },
     1,
     {"FAIL class QelAutoUpdate is not registered: no "
      "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
      "     0x80040154 ",
      "     hint: register the DLL: nuvractl register --typelib\n",
      "ok   ProgID Nuvra.QelAutoUpdate.1 -> ",
      "check: 1 fault(s), 0 warning(s); the object was not tried"}},
    // The marshaler works while the type library is there: a warning, and the calls hold.
    {"the type-library marshaler took over the interface",
     [] { ASSERT_EQ(RegisterTypeLibraryAlone(), S_OK); },
     0,
     {"warn interface IQelAutoUpdate is marshalled by the type-library marshaler, not by "
      "nuvra.dll's proxy/stub\n",
      "     hint: the type library was registered after the server",
      "ok   SetForceUpdateFlag and ExecUpdate answer S_OK from a second apartment, through a "
      "proxy ",
      "check: 0 fault(s), 1 warning(s)\n"}},
    {"the type-library marshaler took over, and the library is gone",
     [] {
         // The order matters: registering writes the library's key, so deleting the key first
         // would be undone. This way the interface entry still names the type-library marshaler
         // while the library it needs is gone.
         ASSERT_EQ(RegisterTypeLibraryAlone(), S_OK);
         ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, kTypeLibraryKey), 0);
     },
     1,
     {"FAIL type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 is not registered\n",
      "FAIL interface IQelAutoUpdate is handed to the type-library marshaler, which cannot "
      "marshal it without the type library\n",
      "FAIL a call from a second apartment failed at "}},
    // Recorded with the "\\?\" of a full path, as the system writes it.
    {"the type library is registered to a missing file",
     [] {
         // The key path is version, locale and platform, and the default value of the last key is
         // the library's file. The expected line shows the path without its prefix, so check has
         // to take the prefix off before it reports and before it looks for the file.
         ASSERT_TRUE(SetString(std::string(kTypeLibraryKey) + "\\1.0\\0\\" + kLibraryPlatformKey,
                               nullptr, "\\\\?\\" + kGone));
     },
     1,
     {"FAIL type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 is registered to " + kGone +
          ", which does not exist\n     0x80070002 ",
      "     hint: the type library is registered but its file is gone"}},
    // The loader strips the quotes, and searches for a bare name: the object is tried.
    {"the server's path is quoted",
     [] {
         // The quotes become part of the value. The class line has to show them as they are
         // stored, while the server file line shows the bare path.
         ASSERT_TRUE(SetString(std::string(kClassKey) + "\\InprocServer32", nullptr,
                               "\"" + LoadedDll::DefaultPath() + "\""));
     },
     0,
     {"ok   class HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}: InprocServer32 = \"" +
          LoadedDll::DefaultPath() + "\"\n",
      "ok   server file " + LoadedDll::DefaultPath() +
          " exists (the value is quoted; the loader reads it without the quotes)\n",
      "ok   object made by ProgID Nuvra.QelAutoUpdate\n",
      "ok   SetForceUpdateFlag and ExecUpdate answer S_OK from a second apartment, through "
      "nuvra.dll's proxy\n",
      "check: everything held\n"}},
    // nuvra.dll lies beside nuvractl.exe, where no other client's search looks: a script host
    // in the system folder cannot load it.
    {"the server is a bare file name found only beside nuvractl",
     [] {
         // The registered name would load from inside nuvractl, whose folder holds the DLL. The
         // row therefore fails if check relies on its own loading of the object instead of judging
         // the entry for other clients.
         ASSERT_TRUE(SetString(std::string(kClassKey) + "\\InprocServer32", nullptr,
                               "nuvra.dll"));
     },
     1,
     {"FAIL HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\InprocServer32 = nuvra.dll "
      "names no folder, and neither the system folders nor PATH hold it: only a client whose "
      "own folder holds it loads it\n     0x8007007E ",
      "     hint: the entry is not what the DLL writes"}},
    {"the type library is registered to a missing UNC path",
     [] {
         // For a share, the prefix is longer and stands in the place of the two leading
         // backslashes: "\\?\UNC\nuvra-gone\share" has to be shown as "\\nuvra-gone\share".
         // Cutting off four characters, as for a drive path, would leave "UNC\nuvra-gone\share".
         ASSERT_TRUE(SetString(std::string(kTypeLibraryKey) + "\\1.0\\0\\" + kLibraryPlatformKey,
                               nullptr, "\\\\?\\UNC\\nuvra-gone\\share\\nuvra.dll"));
     },
     1,
     {"FAIL type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 is registered to "
      "\\\\nuvra-gone\\share\\nuvra.dll, which does not exist\n     0x80070002 "}},
    // The method is found by name, and its call fails: a call by name is tried, not only looked up.
    {"the registered type library no longer fits the DLL",
     [] {
         RegisterTypeLibraryFile(LoadedDll::ProgramFolder() + "changed_signature_library.tlb");
     },
     1,
     {"FAIL SetForceUpdateFlag through IDispatch by name does not answer S_OK\n     0x8002000E "}},
    {"the threading model was changed",
     [] {
         // A named value this time, beside the default value with the path; the path stays right,
         // so the fault is the model alone.
         ASSERT_TRUE(SetString(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel",
                               "Free"));
     },
     1,
     {"FAIL ThreadingModel is Free, not Apartment\n     0x80040153 "}},
    {"a ProgID points at another class",
     [] {
         // Just the ProgID without a version is redirected. The versioned one has to stay ok,
         // which shows that check follows each of the two on its own.
         ASSERT_TRUE(SetString("Nuvra.QelAutoUpdate\\CLSID", nullptr,
                               "{00000000-0000-0000-0000-000000000001}"));
     },
     1,
     {"ok   ProgID Nuvra.QelAutoUpdate.1 -> ",
      "FAIL ProgID Nuvra.QelAutoUpdate points at {00000000-0000-0000-0000-000000000001}, not at "
      "{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"}},
};

// For each row: clear the registry, register completely, bring in the fault, check. The fresh
// registration keeps the damage of one row out of the next.
TEST_F(Nuvractl, CheckReportsEachFaultWithItsLine)
{
    for (const CheckCase& row : kCheckCases) {
        SCOPED_TRACE(row.fault);
        RemoveRegistration();
        // Leaves the whole test on failure, because without the full registration the following
        // rows would describe a state that was never made.
        ASSERT_EQ(RunNuvractl("register --typelib").exitCode, 0);
        row.make();
        const ProgramRun checked = RunNuvractl("check");
        EXPECT_EQ(checked.exitCode, row.exitCode) << checked.output;
        // Failures too: `nuvractl check > log` keeps every line, in order.
        ExpectInOrder(checked.output, row.lines);
        // Faults are part of the report that was asked for and go to the standard output; the
        // error stream is kept for usage errors.
        EXPECT_EQ(checked.errors, "");
    }
}

// The copy has the same bytes as the registered DLL, so check has to compare paths and not
// contents. The registration itself is in order; what fails is the claim that it belongs to the
// file given.
TEST_F(Nuvractl, CheckOfAnotherCopyThanTheRegisteredOneFails)
{
    ScratchFolder folder("nuvractl other copy");
    const std::string copy = folder.Path() + "nuvra.dll";
    ASSERT_TRUE(folder.Copy(dllPath, copy));
    ASSERT_EQ(RunNuvractl("register --typelib").exitCode, 0);
    const ProgramRun checked = RunNuvractl("check \"" + copy + "\"");
    EXPECT_EQ(checked.exitCode, 1);
    ExpectInOrder(checked.output, {"FAIL the class is registered to " + dllPath + ", not to " +
                                       copy + "\n     0x80040153 ",
                                   "     hint: the class is registered to another copy"});
}

// The class key where the other architecture's regsvr32 writes it, for the machine or for the
// user, removed from that view again.
class KeyInOtherView {
public:
    KeyInOtherView(HKEY root, const std::string& classesPath)
        : root(root), path("Software\\Classes\\" + classesPath)
    {
        // Assigned in the body because the member is declared before path: in the initialiser list
        // it would be set first and would read a path that is not yet constructed. The key itself
        // stays behind after the temporary object is gone.
        result = CRegistryKey().Create(root, path.c_str(), nullptr, 0, KEY_WRITE | kOtherView,
                                       nullptr, nullptr);
    }
    // A copy would delete the key in its own destructor while the first object still counts on it.
    KeyInOtherView(const KeyInOtherView&) = delete;
    KeyInOtherView& operator=(const KeyInOtherView&) = delete;
    // The view has to be given again, or the deletion would go to the build's own view and leave
    // the key behind. The call removes a key without subkeys, which is enough because the
    // constructor creates nothing below it.
    ~KeyInOtherView() { RegDeleteKeyExA(root, path.c_str(), kOtherView, 0); }

    // Result of creating the key, since a constructor cannot return one. The test asserts on it
    // before it trusts what check says about the key.
    LONG result;

private:
    HKEY root;
    std::string path;
};

// Only where a second view exists: for the 32-bit build under WoW64, always for the 64-bit one.
TEST_F(Nuvractl, ClassOnlyInOtherViewIsAFaultWithItsWarning)
{
    if (sizeof(void*) == 4 && !RunsUnderWow64())
        GTEST_SKIP() << "a 32-bit system has one registry view";
    // HKEY_CLASSES_ROOT shows the machine's classes and the user's merged, so a registration can
    // lie under either root, and check has to find it in the other view under both.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        SCOPED_TRACE(root == HKEY_LOCAL_MACHINE ? "for the machine" : "for the user");
        {
            // Lives until the end of the inner block. SetUp left the build's own view empty, so
            // the class exists in the other view alone while check runs.
            const KeyInOtherView classKey(root, kClassKey);
            ASSERT_EQ(classKey.result, ERROR_SUCCESS);
            const ProgramRun checked = RunNuvractl("check");
            EXPECT_EQ(checked.exitCode, 1);
            ExpectInOrder(checked.output,
                          {std::string("ok   checking the ") + kOwnBits + " registry view",
                           "FAIL class QelAutoUpdate is not registered: no HKCR\\CLSID\\",
                           std::string("warn the class is registered in the ") +
                               kOtherViewName + " registry view only\n",
                           kOtherViewHint});
        }
        // The block above has ended, so the key has to be gone. A key left under the machine's
        // root would otherwise be found in the second pass and hide a search that skips the user's
        // root.
        EXPECT_FALSE(KeyExists(root, std::string("Software\\Classes\\") + kClassKey,
                               kOtherView));
    }
}

// A command line that is turned down, with its exit code and lines. In the test of files,
// upper-case words such as MISSING stand for paths known at run time; in the test of usage errors,
// the arguments are passed as written.
struct RefusalCase {
    const char* arguments;
    long exitCode;
    std::vector<std::string> lines;
};

// The exit codes tell the stages apart: 3 when the file cannot be loaded, 4 when it lacks the
// entry point, 5 when the entry point was called and failed. check of a folder is an ordinary
// fault of check and ends with 1.
TEST_F(Nuvractl, RegistrationOfFilesThatCannotServeIsRefusedWithRegsvr32Codes)
{
    ScratchFolder folder("nuvractl refusals");
    const std::string text = folder.Path() + "text.dll";
    {
        // Opened without sharing, so the handle has to be closed by the end of this block. With it
        // still open, nuvractl would meet a sharing violation instead of a file that is no DLL.
        const FileHandle file(CreateFileA(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          0, nullptr));
        ASSERT_TRUE(file.IsOpen());
        DWORD written = 0;
        WriteFile(file.Get(), "not a DLL\r\n", 11, &written, nullptr);
    }
    const std::string missing = folder.Path() + "missing\\nuvra.dll";
    // The DLL it imports from is in a folder of its own, where no search looks.
    const std::string dependent = LoadedDll::ProgramFolder() + "dependent_module.dll";
    const std::string bare = LoadedDll::ProgramFolder() + "fixture_module.dll";
    const std::string refusing = LoadedDll::ProgramFolder() + "refusing_module.dll";
    // A load error appears twice, as the plain number and wrapped into an HRESULT: 193 is 0xC1 and
    // gives 0x800700C1, 126 is 0x7E and gives 0x8007007E. The first row stops behind "0x8007",
    // which leaves open which of the system's codes a missing folder yields.
    const RefusalCase cases[] = {
        {"register \"MISSING\"", 3,
         {"FAIL cannot load MISSING (LoadLibrary error ", "     0x8007",
          "     hint: there is no such file"}},
        {"unregister --typelib \"MISSING\"", 3, {"FAIL cannot load MISSING"}},
        {"register --typelib \"TEXT\"", 3,
         {"FAIL cannot load TEXT (LoadLibrary error 193)\n     0x800700C1 ",
          std::string("     hint: it is not a ") + kOwnBits + " DLL"}},
        {"register \"DEPENDENT\"", 3,
         {"FAIL cannot load DEPENDENT (LoadLibrary error 126)\n     0x8007007E ",
          "     hint: a DLL that it depends on is missing"}},
        // The entry point is looked for before the type library is touched.
        {"register --typelib \"BARE\"", 4,
         {"FAIL BARE has no DllRegisterServer entry point\n     0x8007007F ",
          "     hint: the file is not a self-registering COM server"}},
        {"unregister \"BARE\"", 4, {"FAIL BARE has no DllUnregisterServer entry point\n"}},
        {"register \"REFUSING\"", 5,
         {"FAIL DllRegisterServer in REFUSING failed\n     0x80070005 ",
          "     hint: writing to HKEY_CLASSES_ROOT needs administrator rights: run from an "
          "elevated prompt"}},
        {"unregister \"REFUSING\"", 5,
         {"FAIL DllUnregisterServer in REFUSING failed\n     0x8002801C ",
          "     hint: writing to HKEY_CLASSES_ROOT needs administrator rights"}},
        {"unregister \"FOLDER\"", 3,
         {"FAIL FOLDER is a folder, not a DLL\n     0x80070150 ",
          "     hint: give the DLL in it as PATH, for example \"FOLDER\\nuvra.dll\"\n"}},
        {"check \"FOLDER\"", 1, {"FAIL FOLDER is a folder, not a DLL\n     0x80070150 "}},
    };
    // Takes off the trailing backslash. Left on, it would stand right before the closing quote of
    // the argument and escape it, and the hint would show two backslashes before nuvra.dll.
    const std::string folderPath = folder.Path().substr(0, folder.Path().size() - 1);
    const std::pair<const char*, std::string> names[] = {
        {"MISSING", missing},   {"TEXT", text},           {"BARE", bare},
        {"REFUSING", refusing}, {"DEPENDENT", dependent}, {"FOLDER", folderPath}};
    // Puts the real paths in place of the words, in the arguments and in the expected lines alike.
    // After each replacement the search starts at the beginning again, so it ends because no path
    // contains one of the words in the same upper case; a new word has to keep to that.
    auto fill = [&](std::string line) {
        for (const auto& name : names) {
            for (size_t at = line.find(name.first); at != std::string::npos;
                 at = line.find(name.first))
                line.replace(at, std::string(name.first).size(), name.second);
        }
        return line;
    };
    for (const RefusalCase& row : cases) {
        SCOPED_TRACE(row.arguments);
        const ProgramRun run = RunNuvractl(fill(row.arguments));
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
        std::vector<std::string> lines;
        for (const std::string& line : row.lines)
            lines.push_back(fill(line));
        ExpectInOrder(run.output, lines);
    }
    // Once behind the loop is enough: the rows that could have written the library, TEXT and BARE
    // with --typelib, come after the one row that could have removed it.
    EXPECT_FALSE(KeyExists(kTypeLibraryKey));
}

// No command here may reach the registry. Help counts as success even behind a command, and an
// option without a command is reported as a missing command.
TEST_F(Nuvractl, CommandLinesItDoesNotUnderstandAreUsageErrors)
{
    const RefusalCase cases[] = {
        {"", 2, {"nuvractl: no command given\n", "usage: nuvractl COMMAND"}},
        {"--help", 0, {"usage: nuvractl COMMAND", "exit codes:\n"}},
        {"check --help", 0, {"usage: nuvractl COMMAND"}},
        {"install", 2, {"nuvractl: unknown command \"install\"\n", "usage: nuvractl COMMAND"}},
        {"register --force", 2, {"nuvractl: unknown option \"--force\"\n", "usage: "}},
        {"check --typelib", 2, {"nuvractl: --typelib is an option of register and unregister"}},
        {"register a.dll b.dll", 2, {"nuvractl: one PATH only; \"b.dll\" is a second one\n"}},
        {"register \"\"", 2, {"nuvractl: PATH is empty\n"}},
        {"--quiet", 2, {"nuvractl: no command given\n"}},
    };
    for (const RefusalCase& row : cases) {
        SCOPED_TRACE(row.arguments);
        const ProgramRun run = RunNuvractl(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output << run.errors;
        // A usage error alone goes to standard error; help is the output asked for.
        const bool usageError = row.exitCode == 2;
        // Picks the stream that has to carry the text; the next expectation demands that the other
        // one is empty, so a message printed to both fails as well.
        ExpectInOrder(usageError ? run.errors : run.output, row.lines);
        EXPECT_EQ(usageError ? run.output : run.errors, "");
    }
    // Covers the rows that start with register and are turned down for their options or paths.
    EXPECT_FALSE(KeyExists(kClassKey));
}

// Every tree that a registration and its type library's write.
const RegistryTree kWrittenTrees[] = {
    {kClassKey}, {kProxyClassKey}, {kInterfaceKey}, {kTypeLibraryKey},
    {"Nuvra.QelAutoUpdate.1"}, {"Nuvra.QelAutoUpdate"},
};

// True as soon as one of the registered keys exists, so a false answer means that a clean-up left
// none of them.
bool HasNuvraKey()
{
    for (const char* path : kRegisteredKeys) {
        if (KeyExists(path))
            return true;
    }
    return false;
}

// A command that fails, or is refused, and leaves the registry exactly as it found it.
struct UnchangedCase {
    const char* what;
    std::string arguments;
    long exitCode;
    std::vector<std::string> lines;
};

// Each row runs in a cleared registry and compares complete dumps of the trees from before and
// after. That catches single values left behind, which a test for the keys' existence in a report
// could miss.
TEST_F(Nuvractl, FailedOrRefusedRegistrationLeavesTheRegistryAsBefore)
{
    ScratchFolder folder("nuvractl unchanged");
    const std::string refusing = LoadedDll::ProgramFolder() + "refusing_server.dll";
    // 260 characters: the DLL's path limit.
    const std::string longPath =
        folder.Path() + std::string(250 - folder.Path().size(), 'p') + "\\nuvra.dll";
    // The folder name is padded to 250 characters and "\nuvra.dll" adds 10. A scratch path of 60
    // characters, for example, gets 190 times 'p'. The sum of 260 is the shortest length refused:
    // with its terminator such a path needs 261 characters.
    ASSERT_EQ(longPath.size(), 260u);
    ASSERT_TRUE(folder.Copy(dllPath, longPath));
    const std::string folderPath = folder.Path().substr(0, folder.Path().size() - 1);
    const UnchangedCase cases[] = {
        // The type library goes in first; DllRegisterServer then fails.
        {"the entry point fails after the type library was registered",
         "register --typelib \"" + refusing + "\"", 5,
         {"ok   type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 registered from " +
              refusing + "\n",
          "FAIL DllRegisterServer in " + refusing + " failed\n     0x80070005 ",
          "ok   took back type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0, which this "
          "call had registered\n"}},
        {"a path longer than the DLL's limit", "register --typelib \"" + longPath + "\"", 5,
         {"FAIL " + longPath + " is too long: nuvra.dll registers paths of fewer than 260 "
          "characters in the ANSI code page\n     0x8007007A ",
          "     hint: move nuvra.dll to a folder with a shorter path\n"}},
        {"a folder", "register --typelib \"" + folderPath + "\"", 3,
         {"FAIL " + folderPath + " is a folder, not a DLL\n     0x80070150 ",
          "     hint: give the DLL in it as PATH"}},
    };
    for (const UnchangedCase& row : cases) {
        SCOPED_TRACE(row.what);
        RemoveRegistration();
        // Taken after the clearing and for each row anew, so a row is measured against its own
        // start and not against what an earlier one left.
        const RegistryDump before = DumpTrees(kWrittenTrees);
        const ProgramRun run = RunNuvractl(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
        ExpectInOrder(run.output, row.lines);
        // The word belongs to the hint to register an earlier file again, which
        // FailedRegisterLeavesATypeLibraryThatWasThereBefore expects. Here nothing was registered
        // before, so there is nothing to go back to.
        EXPECT_FALSE(run.Shows("again")) << run.output;
        EXPECT_EQ(run.errors, "");
        const RegistryDump after = DumpTrees(kWrittenTrees);
        EXPECT_EQ(after, before) << DumpDifference(before, after);
    }
}

// A type library that was registered before a register that fails is another registration's:
// it stays, and the report says where the failed call pointed it.
TEST_F(Nuvractl, FailedRegisterLeavesATypeLibraryThatWasThereBefore)
{
    // Makes the earlier registration that the failing call then overwrites: the library key is
    // shared, so registering from the second file points the same entry elsewhere before
    // DllRegisterServer fails.
    ASSERT_EQ(RunNuvractl("register --typelib").exitCode, 0);
    const std::string refusing = LoadedDll::ProgramFolder() + "refusing_server.dll";
    const ProgramRun run = RunNuvractl("register --typelib \"" + refusing + "\"");
    EXPECT_EQ(run.exitCode, 5) << run.output;
    ExpectInOrder(run.output,
                  {"FAIL DllRegisterServer in " + refusing + " failed\n",
                   "warn type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 was registered "
                   "from " + dllPath + " before this call, which registered it from " + refusing +
                       "\n",
                   "     hint: register it from that file again: nuvractl register --typelib \"" +
                       dllPath + "\"\n"});
    // Taking the library back is right when this call brought it in, as in the test above. Here it
    // would delete the registration that was there first, so the report gives the command that
    // restores it instead.
    EXPECT_FALSE(run.Shows("took back type library")) << run.output;
    EXPECT_TRUE(KeyExists(std::string(kTypeLibraryKey) + "\\1.0\\0\\" + kLibraryPlatformKey));
}

// True if the path survives the conversion to the ANSI code page unchanged. No buffer is given, so
// the call just measures. Without WC_NO_BEST_FIT_CHARS a similar character could be put in
// silently and the path would seem to fit; with it, such a character counts as substituted.
bool ConvertsExactly(const wchar_t* path)
{
    BOOL substituted = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, nullptr, 0, nullptr,
                               &substituted) > 0 &&
           !substituted;
}

// A path outside the ANSI code page registers by its short form, or, where the short form is
// outside it too, fails before anything is written. The report shows the path whole, in UTF-8
// when redirected.
TEST_F(Nuvractl, PathOutsideTheCodePageRegistersThroughItsShortFormOrNotAtAll)
{
    ScratchFolder folder("nuvractl foreign");
    // Katakana, outside code page 1252: a long name, and one that is a short name already.
    const wchar_t* const names[] = {L"\u30C6\u30B9\u30C8 folder", L"\u30C6"};
    // Counted for the printed summary and not asserted, because it depends on the volume and the
    // code page which names get a usable short form.
    int shortFormRows = 0;
    for (const wchar_t* name : names) {
        const std::wstring foreignFolder = FromUtf8(folder.Path()) + name;
        const std::wstring copy = foreignFolder + L"\\nuvra.dll";
        SCOPED_TRACE(ToUtf8(copy));
        ASSERT_TRUE(CreateDirectoryW(foreignFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(FromUtf8(dllPath).c_str(), copy.c_str(), FALSE));
        wchar_t shortPath[MAX_PATH] = {};
        // Needs the file to exist, so it comes after the copy. Where there is no separate short
        // name, the answer is the long path itself, which then fails ConvertsExactly and leads to
        // the second branch.
        ASSERT_GT(GetShortPathNameW(copy.c_str(), shortPath, MAX_PATH), 0u);
        const std::string shown = ToUtf8(copy);
        std::printf("%s: short form %s\n", shown.c_str(), ToUtf8(shortPath).c_str());

        const ProgramRun registered = RunNuvractl("register --typelib \"" + shown + "\"");
        // The machine decides which branch a name takes, and both are a pass: registered by a
        // short form that converts exactly, or refused with the registry untouched.
        if (ConvertsExactly(shortPath)) {
            ++shortFormRows;
            EXPECT_EQ(registered.exitCode, 0) << registered.output;
            ExpectInOrder(registered.output,
                          {"ok   " + shown + " has characters outside the ANSI code page (code "
                           "page ",
                           "): the registry names it by its short form " + ToUtf8(shortPath) +
                               "\n",
                           "ok   DllRegisterServer in " + shown + " succeeded\n"});
            // The stored value has to be the short form, while the report above names the file by
            // its full path.
            EXPECT_EQ(FromUtf8(ReadStringValue(HKEY_CLASSES_ROOT,
                                               std::string(kClassKey) + "\\InprocServer32")),
                      shortPath);
            const ProgramRun checked = RunNuvractl("check");
            EXPECT_EQ(checked.exitCode, 0) << checked.output;
            // A question mark is what a conversion leaves in the place of a character that it
            // cannot write, so one in the report means that a path was damaged on its way.
            EXPECT_FALSE(checked.Shows("?")) << checked.output;
            // The long path is given although the registry holds the short one, so unregistering
            // has to recognise the two as the same file.
            EXPECT_EQ(RunNuvractl("unregister --typelib \"" + shown + "\"").exitCode, 0);
        } else {
            EXPECT_EQ(registered.exitCode, 5) << registered.output;
            ExpectInOrder(registered.output,
                          {"FAIL " + shown + " cannot be written in the ANSI code page (code "
                           "page ",
                           "), and it has no short form that can: the registry would name "
                           "another file\n     0x80070459 ",
                           "     hint: move nuvra.dll to a folder whose path has only characters "
                           "of the ANSI code page"});
            EXPECT_FALSE(registered.Shows("again")) << registered.output;
        }
        // Holds behind both branches: the first has unregistered, and the second must not have
        // written anything.
        EXPECT_FALSE(HasNuvraKey());
        // The file goes first, because RemoveDirectoryW takes empty folders alone.
        EXPECT_TRUE(DeleteFileW(copy.c_str()));
        EXPECT_TRUE(RemoveDirectoryW(foreignFolder.c_str()));
    }
    std::printf("%d of %zu foreign paths registered by their short form\n", shortFormRows,
                std::size(names));
}

// A registration whose server file is gone goes by the keys' fixed identifiers, whether PATH
// names the gone file or nothing at all is left to load.
TEST_F(Nuvractl, UnregisterOfAStaleRegistrationLeavesNoNuvraKey)
{
    // With and without --typelib the result has to be the same: once the clean-up goes by the
    // fixed identifiers, it removes the type library's key in either case.
    const char* const commands[] = {"unregister \"COPY\"", "unregister --typelib \"COPY\""};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        // Declared outside the inner block because the path is still needed after the folder, and
        // the DLL in it, are gone.
        std::string copy;
        {
            ScratchFolder folder("nuvractl stale");
            copy = folder.Path() + "nuvra.dll";
            ASSERT_TRUE(folder.Copy(dllPath, copy));
            ASSERT_EQ(RunNuvractl("register --typelib \"" + copy + "\"").exitCode, 0);
        }
        // Makes sure that the registration outlived its file; otherwise the command below would
        // have nothing stale to clean up.
        ASSERT_TRUE(HasNuvraKey());
        std::string arguments = command;
        arguments.replace(arguments.find("COPY"), 4, copy);
        const ProgramRun run = RunNuvractl(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ExpectInOrder(run.output,
                      {"ok   " + copy + " is gone, and so is the registered server file " + copy +
                           ": removing nuvra.dll's keys by their fixed identifiers\n",
                       "ok   removed HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n",
                       "ok   removed HKCR\\TypeLib\\{3F92D8BA-811E-43B7-8691-FD08856BB7ED}\n"});
        for (const char* path : kRegisteredKeys)
            EXPECT_FALSE(KeyExists(path)) << path;
    }
    // Nothing registered and nothing to load: the file is missing, as for regsvr32 /u.
    const ProgramRun nothing = RunNuvractl("unregister \"C:\\nuvra-gone\\nuvra.dll\"");
    EXPECT_EQ(nothing.exitCode, 3) << nothing.output;
}

struct OtherLibraryEntryCase {
    const char* what;
    const char* entry;    // below the library's key, written before the clean-up
    const char* emptied;  // below the library's key, gone with this build's entry; null: none
};

// Only the other build's entry of the shared library key is there. A 64-bit lookup falls back to
// it and loads it, a 32-bit one does not: check says which, and unregister --typelib leaves the
// entry as it is, never taking it for its own.
TEST_F(Nuvractl, OtherPlatformLibraryEntryIsNotThisBuildsRegistration)
{
    // Version 1.0 and locale 0; the platform's name follows as the last key.
    const std::string version = std::string(kTypeLibraryKey) + "\\1.0\\0\\";
    ASSERT_EQ(RunNuvractl("register --typelib").exitCode, 0);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, (version + kLibraryPlatformKey).c_str()), 0);
    // The other platform's entry points to this build's own DLL, so a lookup that falls back to it
    // finds a library it can load. That is what allows the 64-bit check to end with a warning and
    // working calls by name.
    ASSERT_TRUE(SetString(version + kOtherLibraryPlatformKey, nullptr, dllPath));
    const std::string entry = "type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 is not "
                              "registered for " + std::string(kLibraryPlatformKey) + ": only the " +
                              kOtherLibraryPlatformKey + " entry, the other build's, is there (" +
                              dllPath + ")";
    const ProgramRun checked = RunNuvractl("check");
#if defined(_WIN64)
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    ExpectInOrder(checked.output,
                  {"warn " + entry + "; this platform's LoadRegTypeLib loads it in its place\n",
                   "ok   SetForceUpdateFlag and ExecUpdate answer S_OK through IDispatch by name\n",
                   "check: 0 fault(s), 1 warning(s)\n"});
#else
    EXPECT_EQ(checked.exitCode, 1) << checked.output;
    ExpectInOrder(checked.output,
                  {"FAIL " + entry + ", and this platform's LoadRegTypeLib does not load it\n"
                   "     0x8002801D ",
                   "FAIL SetForceUpdateFlag through IDispatch by name does not answer S_OK\n"});
#endif

    const ProgramRun unregistered = RunNuvractl("unregister --typelib");
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.output;
    EXPECT_TRUE(unregistered.Shows(
        "ok   type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 was not registered for " +
        std::string(kLibraryPlatformKey) + "; its " + kOtherLibraryPlatformKey +
        " entry, the other build's, is left as it is\n"))
        << unregistered.output;
    EXPECT_FALSE(unregistered.Shows("FAIL")) << unregistered.output;
    // Present is not enough: the value has to be what the test wrote, so an entry that was removed
    // and written anew with another path fails.
    EXPECT_EQ(ReadStringValue(HKEY_CLASSES_ROOT, version + kOtherLibraryPlatformKey), dllPath);
    EXPECT_FALSE(KeyExists(version + kLibraryPlatformKey));
    RemoveRegistration();
}

// The library's key is shared by both architectures' builds: the clean-up of a gone file removes
// its own platform's entry, with the locale and version keys that it leaves empty, and keeps the
// key while another entry still registers the library.
TEST_F(Nuvractl, StaleCleanUpKeepsTheLibraryKeyWhileAnotherEntryRegistersIt)
{
#if defined(_WIN64)
    const std::string own = "\\1.0\\0\\win64";
    // The third column follows from what removing this build's entry leaves empty. With another
    // entry in locale 409, the key of locale 0 has nothing left and goes, but 1.0 stays. With
    // another entry in version 2.0, all of 1.0 goes. With the other platform beside it in locale
    // 0, nothing is emptied.
    const OtherLibraryEntryCase cases[] = {
        {"the other platform", "\\1.0\\0\\win32", nullptr},
        {"another locale", "\\1.0\\409\\win32", "\\1.0\\0"},
        {"another version", "\\2.0\\0\\win64", "\\1.0"}};
#else
    const std::string own = "\\1.0\\0\\win32";
    const OtherLibraryEntryCase cases[] = {
        {"the other platform", "\\1.0\\0\\win64", nullptr},
        {"another locale", "\\1.0\\409\\win64", "\\1.0\\0"},
        {"another version", "\\2.0\\0\\win32", "\\1.0"}};
#endif
    for (const OtherLibraryEntryCase& row : cases) {
        SCOPED_TRACE(row.what);
        std::string copy;
        {
            ScratchFolder folder("nuvractl stale library");
            copy = folder.Path() + "nuvra.dll";
            ASSERT_TRUE(folder.Copy(dllPath, copy));
            ASSERT_EQ(RunNuvractl("register --typelib \"" + copy + "\"").exitCode, 0);
        }
        const std::string other = std::string(kTypeLibraryKey) + row.entry;
        // The file does not have to exist: the entry alone decides whether the library key is
        // kept.
        ASSERT_TRUE(SetString(other, nullptr, "C:\\other\\nuvra.dll"));
        const ProgramRun run = RunNuvractl("unregister --typelib \"" + copy + "\"");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ExpectInOrder(run.output,
                      {"ok   removed HKCR\\Nuvra.QelAutoUpdate.1\n",
                       "ok   removed HKCR\\" + std::string(kTypeLibraryKey) + own + "\n",
                       "ok   kept HKCR\\" + std::string(kTypeLibraryKey) +
                           ": it still registers the library for another platform\n"});
        EXPECT_FALSE(KeyExists(std::string(kTypeLibraryKey) + own));
        EXPECT_TRUE(KeyExists(other));
        // With nothing emptied, version 1.0 is still in use, so its HELPDIR has to stay along with
        // the other platform's entry.
        if (row.emptied != nullptr)
            EXPECT_FALSE(KeyExists(std::string(kTypeLibraryKey) + row.emptied));
        else
            EXPECT_TRUE(KeyExists(std::string(kTypeLibraryKey) + "\\1.0\\HELPDIR"));
        EXPECT_FALSE(KeyExists(kClassKey));
        // Takes the planted entry away too. Left in place, the first row's entry in locale 0 would
        // keep that key filled, and the second row would wait in vain for it to go.
        RemoveRegistration();
    }
}

// A failed DllUnregisterServer: the type library goes all the same, and the report names what
// is left. PATH is another file than the registered one, which is a warning first.
TEST_F(Nuvractl, FailedUnregisterRemovesWhatItCanAndNamesWhatIsLeft)
{
    // The registration belongs to the good DLL, while the command below names a file whose
    // DllUnregisterServer fails. That leaves its class keys in place, so the list of leftovers has
    // something to name.
    ASSERT_EQ(RunNuvractl("register --typelib").exitCode, 0);
    const std::string refusing = LoadedDll::ProgramFolder() + "refusing_server.dll";
    const ProgramRun run = RunNuvractl("unregister --typelib \"" + refusing + "\"");
    // The failed entry point decides the exit code, even though the type library was removed after
    // it.
    EXPECT_EQ(run.exitCode, 5) << run.output;
    // The list of what is left holds five keys: the six of kRegisteredKeys without the type
    // library, which the line before reports as removed.
    ExpectInOrder(run.output,
                  {"warn the class is registered to " + dllPath + ", not to " + refusing +
                       ": unregistering this file removes that registration\n",
                   "FAIL DllUnregisterServer in " + refusing + " failed\n     0x8002801C ",
                   "ok   type library {3F92D8BA-811E-43B7-8691-FD08856BB7ED} 1.0 removed\n",
                   "warn left in the registry: "
                   "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}, "
                   "HKCR\\Nuvra.QelAutoUpdate.1, HKCR\\Nuvra.QelAutoUpdate, "
                   "HKCR\\Interface\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}, "
                   "HKCR\\CLSID\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}\n"});
    EXPECT_FALSE(run.Shows("again")) << run.output;
    EXPECT_FALSE(KeyExists(kTypeLibraryKey));
}

struct PathFitCase {
    const char* what;
    std::wstring path;
    void* shortNames;  // stands in for GetShortPathNameW; null: the system's
    PathFit fit;
};

// How the DLL will name a path, decided the way it decides, before anything is written.
TEST(RegistrationPath, EachPathIsNamedAsTheDllWillNameItOrRefused)
{
    ScratchFolder folder("nuvractl path fit");
    // This folder really is created, because the system gives a short form just for something that
    // exists. The rows about length name files that the test does not create; for them the text of
    // the path decides.
    const std::wstring foreign = FromUtf8(folder.Path()) + L"\u30C6\u30B9\u30C8";
    ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
    const std::wstring drive = L"C:\\";
    const std::wstring fileName = L"\\nuvra.dll";
    const auto noShort = reinterpret_cast<void*>(&NoShortPathName);
    const auto longAsShort = reinterpret_cast<void*>(&LongPathAsShortName);
    // In the rows about length, the drive takes 3 characters and the file name 10. So 259 - 3 - 10
    // is 246 times 'p', the longest path that fits, and 247 times 'p' makes 260, the first that
    // does not.
    const PathFitCase cases[] = {
        {"plain", L"C:\\Program Files\\nuvra\\nuvra.dll", nullptr, PathFit::kFits},
        {"259 characters", drive + std::wstring(259 - 3 - 10, L'p') + fileName, nullptr,
         PathFit::kFits},
        {"260 characters", drive + std::wstring(260 - 3 - 10, L'p') + fileName, nullptr,
         PathFit::kTooLong},
        {"outside the code page, a short form inside it", foreign, nullptr,
         PathFit::kShortFormFits},
        {"outside the code page, no short form", foreign, noShort, PathFit::kNoAnsiForm},
        {"outside the code page, the short form too", foreign, longAsShort,
         PathFit::kNoAnsiForm},
        // A short form is no way around a path that converts but is too long.
        {"260 characters with a short form", drive + std::wstring(260 - 3 - 10, L'p') + fileName,
         longAsShort, PathFit::kTooLong},
    };
    for (const PathFitCase& row : cases) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<ImportPatch> patch;
        if (row.shortNames != nullptr) {
            // An import table belongs to one module, here the test program itself. The row works
            // because PathAsRegistrationNamesIt makes its call from this program and not from a
            // DLL.
            patch = std::make_unique<ImportPatch>(GetModuleHandleW(nullptr), "kernel32.dll",
                                                  "GetShortPathNameW", row.shortNames);
            // Without this, a patch that did not take would let the row run against the system's
            // function and judge the wrong thing.
            ASSERT_TRUE(patch->IsApplied());
        }
        const RegistrationPath named = PathAsRegistrationNamesIt(row.path);
        EXPECT_EQ(named.fit, row.fit);
        if (row.fit == PathFit::kFits) {
            EXPECT_EQ(named.registeredAs, row.path);
        }
        if (row.fit == PathFit::kShortFormFits) {
            wchar_t shortPath[MAX_PATH] = {};
            GetShortPathNameW(row.path.c_str(), shortPath, MAX_PATH);
            EXPECT_EQ(named.registeredAs, shortPath);
            // Where the system has no separate short name, it returns the long path, and the
            // comparison above could then hold without any short form having been used.
            EXPECT_NE(named.registeredAs, row.path);
        }
    }
    // Removed here, while the scratch folder around it still exists; the folder is empty, as the
    // call requires.
    RemoveDirectoryW(foreign.c_str());
}

}  // namespace
