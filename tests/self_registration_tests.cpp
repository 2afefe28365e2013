// regsvr32 on nuvra.dll, as an installer runs it: the class's entries exactly as the DLL's script
// describes them, their removal, and no type library registration either way. Under WoW64 the
// same run also checks that the entries land in the 32-bit view.
#include "common/library_platform.h"
#include "common/loaded_dll.h"
#include "import_patch.h"
#include "registrar_test_registry.h"
#include "registry_reads.h"
#include "regsvr32_run.h"
#include "scratch_folder.h"
#include "short_path_stand_ins.h"
#include "common/wide_text.h"

#include "interface/identifiers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// These paths are relative to HKEY_CLASSES_ROOT; the WoW64 checks put Software\Classes in front of
// them. The GUIDs and ProgIDs are spelled out again in ExpectedEntries and in the subkey test, so
// a change here has to be made there too.
const char kClassKey[] = "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}";
const char kProgIdKey[] = "Nuvra.QelAutoUpdate.1";
const char kIndependentProgIdKey[] = "Nuvra.QelAutoUpdate";
const char kTypeLibraryKey[] = "TypeLib\\{3F92D8BA-811E-43B7-8691-FD08856BB7ED}";
// The order sets the order of the sections in DumpClassEntries, which ExpectedEntries must match.
// The type library key is left out: RemoveEverything deletes each key listed here, and the tests
// check that key on its own.
const char* const kClassKeys[] = {kClassKey, kProgIdKey, kIndependentProgIdKey};

// Each of the keys present, as "[key]" and the sorted lines of its tree.
template <size_t Count>
std::string DumpKeys(const char* const (&paths)[Count])
{
    std::string text;
    for (const char* path : paths) {
        CRegistryKey key;
        if (key.Open(HKEY_CLASSES_ROOT, path, KEY_READ) == ERROR_SUCCESS)
            text += std::string("[") + path + "]\n" + DumpTree(key.Get());
    }
    return text;
}

std::string DumpClassEntries()
{
    return DumpKeys(kClassKeys);
}

// Written in the format of DumpTree: a subkey is a line with its path, a value is
// path:name=type:data, and @ is the default value. Only the InprocServer32 line depends on
// dllPath. As the whole text is compared, a surplus key or value fails a test just as a missing
// one does.
std::string ExpectedEntries(const std::string& dllPath)
{
    return std::string("[CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}]\n") +
           ":@=sz:QelAutoUpdate Class\n"
           "InprocServer32\n"
           "InprocServer32:@=sz:" + dllPath + "\n"
           "InprocServer32:ThreadingModel=sz:Apartment\n"
           "ProgID\n"
           "ProgID:@=sz:Nuvra.QelAutoUpdate.1\n"
           "Programmable\n"
           "TypeLib\n"
           "TypeLib:@=sz:{3F92D8BA-811E-43B7-8691-FD08856BB7ED}\n"
           "VersionIndependentProgID\n"
           "VersionIndependentProgID:@=sz:Nuvra.QelAutoUpdate\n"
           "[Nuvra.QelAutoUpdate.1]\n"
           ":@=sz:QelAutoUpdate Class\n"
           "CLSID\n"
           "CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
           "[Nuvra.QelAutoUpdate]\n"
           ":@=sz:QelAutoUpdate Class\n"
           "CLSID\n"
           "CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
           "CurVer\n"
           "CurVer:@=sz:Nuvra.QelAutoUpdate.1\n";
}

class SelfRegistration : public ::testing::Test {
protected:
    // With a null buffer GetEnvironmentVariableA returns the size needed, terminator included: a
    // value of "1" gives 2, a variable that is not set gives 0. A failed assertion here skips the
    // test body, but TearDown still runs.
    void SetUp() override
    {
        // Set by the run in the 64-bit prefix, so that its view checks cannot pass unseen.
        ASSERT_EQ(RunsUnderWow64(), GetEnvironmentVariableA("NUVRA_EXPECT_WOW64", nullptr, 0) != 0);
        // Clears what an interrupted run may have left. RemoveEverything reports no failures, so
        // the empty dump that follows is the proof. It does not touch the type library key; if
        // that is already registered, the last assertion stops the test.
        RemoveEverything();
        ASSERT_EQ(DumpClassEntries(), "");
        ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibraryKey));
    }
    void TearDown() override { RemoveEverything(); }

    // Results are ignored because the keys are often absent, as after a test that unregistered the
    // DLL itself. The tree goes first since RegDeleteKeyA refuses a key that still has subkeys.
    static void RemoveEverything()
    {
        for (const char* path : kClassKeys) {
            RegDeleteTreeA(HKEY_CLASSES_ROOT, path);
            RegDeleteKeyA(HKEY_CLASSES_ROOT, path);
        }
    }

    const std::string dllPath = LoadedDll::DefaultPath();
};

TEST_F(SelfRegistration, Regsvr32WritesExactlyTheClassEntriesAndRemovesThem)
{
    // /s suppresses the message boxes of regsvr32, which would otherwise hold up an unattended
    // run.
    ASSERT_EQ(RunRegsvr32("/s", dllPath), 0);
    EXPECT_EQ(DumpClassEntries(), ExpectedEntries(dllPath));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibraryKey));
    // DumpClassEntries reads through this process's own registry redirection and so cannot tell
    // which view holds the entries. KEY_WOW64_64KEY asks for the 64-bit view explicitly.
    if (RunsUnderWow64()) {
        // The 32-bit view of the class keys is the Wow6432Node below the machine's classes;
        // ProgIDs are shared between the views.
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE,
                              std::string("Software\\Classes\\Wow6432Node\\") + kClassKey,
                              KEY_WOW64_64KEY));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string("Software\\Classes\\") + kClassKey,
                               KEY_WOW64_64KEY));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::string("Software\\Classes\\") + kProgIdKey,
                              KEY_WOW64_64KEY));
    }

    ASSERT_EQ(RunRegsvr32("/u /s", dllPath), 0);
    EXPECT_EQ(DumpClassEntries(), "");
    // CLSID is the parent shared by all registered classes; removal must stop below it.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibraryKey));
}

TEST_F(SelfRegistration, RegisteringTwiceLeavesWhatRegisteringOnceLeaves)
{
    ASSERT_EQ(RunRegsvr32("/s", dllPath), 0);
    const std::string once = DumpClassEntries();
    ASSERT_EQ(RunRegsvr32("/s", dllPath), 0);
    EXPECT_EQ(DumpClassEntries(), once);
    // Without this check two dumps that are equally wrong would pass the comparison above.
    EXPECT_EQ(once, ExpectedEntries(dllPath));
    // One unregistration has to undo both registrations.
    ASSERT_EQ(RunRegsvr32("/u /s", dllPath), 0);
    EXPECT_EQ(DumpClassEntries(), "");
}

TEST_F(SelfRegistration, SubKeyOfAnotherProgramSurvivesWithItsKeys)
{
    ASSERT_EQ(RunRegsvr32("/s", dllPath), 0);
    // The foreign key sits below InprocServer32, which the DLL creates itself, so both that key
    // and the class key above it have to outlive the unregistration.
    const std::string foreign = std::string(kClassKey) + "\\InprocServer32\\OtherProgram";
    {
        CRegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, foreign.c_str(), nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, nullptr),
                  ERROR_SUCCESS);
        key.WriteString("kept", "yes", REG_SZ);
    }

    ASSERT_EQ(RunRegsvr32("/u /s", dllPath), 0);
    const std::string left = DumpClassEntries();
    EXPECT_NE(left.find("[CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}]\n"), std::string::npos);
    EXPECT_NE(left.find("InprocServer32\\OtherProgram:kept=sz:yes\n"), std::string::npos);
    // These are fragments of dump lines. "ProgID\n" also matches the end of the
    // VersionIndependentProgID line, "[Nuvra." matches the headings of both ProgID sections, and
    // ThreadingModel has no line end because its value follows on the same line.
    for (const char* removed : {"ProgID\n", "Programmable\n", "TypeLib\n", "ThreadingModel",
                                "VersionIndependentProgID\n", "[Nuvra."})
        EXPECT_EQ(left.find(removed), std::string::npos) << removed;
}

TEST_F(SelfRegistration, PathWithApostrophePercentAndSpaceIsRegisteredVerbatim)
{
    ScratchFolder folder("nuvra selfreg");
    // In an ATL registrar script an apostrophe delimits strings and a percent sign delimits
    // replacements, so a path inserted without escaping would be cut short or misread. The space
    // tests the quoting on the command line.
    const std::string copy = folder.Path() + "it's 100% here\\nuvra.dll";
    ASSERT_TRUE(folder.Copy(dllPath, copy));
    ASSERT_EQ(RunRegsvr32("/s", copy), 0);
    EXPECT_EQ(DumpClassEntries(), ExpectedEntries(copy));
    ASSERT_EQ(RunRegsvr32("/u /s", copy), 0);
    EXPECT_EQ(DumpClassEntries(), "");
}

TEST_F(SelfRegistration, UnregisteringLeavesSomeoneElsesTypeLibraryRegistration)
{
    ComRef<ITypeLib> library;
    const std::wstring widePath = Widen(dllPath);
    ASSERT_EQ(LoadTypeLib(widePath.c_str(), library.Out()), S_OK);
    ASSERT_EQ(RegisterTypeLib(library.Get(), const_cast<wchar_t*>(widePath.c_str()), nullptr),
              S_OK);

    ASSERT_EQ(RunRegsvr32("/s", dllPath), 0);
    ASSERT_EQ(RunRegsvr32("/u /s", dllPath), 0);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT,
                          std::string(kTypeLibraryKey) + "\\1.0\\0\\" + kLibraryPlatformKey));

    EXPECT_EQ(UnRegisterTypeLib(LIBID_NUVRALib, 1, 0, 0, kLibraryPlatform), S_OK);
    library.Close();
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kTypeLibraryKey);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibraryKey));
}

// A folder name that code page 1252 cannot hold: katakana.
const wchar_t kForeignName[] = L"\u30C6\u30B9\u30C8";
const char* const kProxyStubKeys[] = {"Interface\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}",
                                      "CLSID\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}"};

struct ForeignPathCase {
    const char* shortNames;
    void* standIn;  // for GetShortPathNameW in the DLL; null: the system's own
};

TEST_F(SelfRegistration, PathOutsideTheCodePageRegistersItsShortFormOrNothing)
{
    ScratchFolder folder("nuvra foreign path");
    const std::wstring foreignFolder = Widen(folder.Path()) + kForeignName;
    const std::wstring copy = foreignFolder + L"\\nuvra.dll";
    ASSERT_TRUE(CreateDirectoryW(foreignFolder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(Widen(dllPath).c_str(), copy.c_str(), FALSE));

    const ForeignPathCase cases[] = {
        {"as the system gives them", nullptr},
        {"none at all", reinterpret_cast<void*>(&NoShortPathName)},
        {"none that differs from the long path", reinterpret_cast<void*>(&LongPathAsShortName)},
    };
    for (const ForeignPathCase& row : cases) {
        SCOPED_TRACE(row.shortNames);
        LoadedLibrary dll(copy.c_str());
        ASSERT_TRUE(dll.IsLoaded()) << GetLastError();
        std::unique_ptr<ImportPatch> patch;
        if (row.standIn != nullptr) {
            patch = std::make_unique<ImportPatch>(dll.Get(), "kernel32.dll",
                                                  "GetShortPathNameW", row.standIn);
            ASSERT_TRUE(patch->IsApplied());
        }
        using Entry = HRESULT(WINAPI*)();
        const auto registerServer = reinterpret_cast<Entry>(
            reinterpret_cast<void*>(GetProcAddress(dll.Get(), "DllRegisterServer")));
        const auto unregisterServer = reinterpret_cast<Entry>(
            reinterpret_cast<void*>(GetProcAddress(dll.Get(), "DllUnregisterServer")));

        const HRESULT hr = registerServer();
        wchar_t shortPath[MAX_PATH] = {};
        const DWORD shortLength = GetShortPathNameW(copy.c_str(), shortPath, MAX_PATH);
        BOOL substituted = FALSE;
        char ansiShortPath[MAX_PATH] = {};
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortPath, -1, ansiShortPath, MAX_PATH,
                            nullptr, &substituted);
        const bool systemShortPathConverts = shortLength > 0 && !substituted;
        if (row.standIn == nullptr) {
            std::printf("short path of %s: %s; the system's converts: %s\n",
                        Narrow(copy.c_str()).c_str(), ansiShortPath,
                        systemShortPathConverts ? "yes" : "no");
            std::fflush(stdout);
        }
        if (row.standIn == nullptr && systemShortPathConverts) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(ReadStringValue(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32"),
                      ansiShortPath);
            EXPECT_EQ(DumpClassEntries(), ExpectedEntries(ansiShortPath));
            EXPECT_EQ(unregisterServer(), S_OK);
        } else {
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
            EXPECT_EQ(hr, static_cast<HRESULT>(0x80070459));
        }
        EXPECT_EQ(DumpClassEntries(), "");
        for (const char* key : kProxyStubKeys)
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
        patch.reset();
        RemoveEverything();
    }
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(foreignFolder.c_str());
}

}  // namespace

namespace {

std::string DumpProxyStubEntries()
{
    return DumpKeys(kProxyStubKeys);
}

// A copy whose path the DLL cannot name refuses to unregister before it removes anything: the
// registration of the copy that was registered keeps its class and its proxy/stub.
TEST_F(SelfRegistration, UnregisterFromAPathTooLongRemovesNothing)
{
    ASSERT_EQ(RunRegsvr32("/s", dllPath), 0);
    const std::string classes = DumpClassEntries();
    const std::string proxyStub = DumpProxyStubEntries();
    ASSERT_EQ(classes, ExpectedEntries(dllPath));
    ASSERT_NE(proxyStub, "");

    ScratchFolder folder("nuvra long path");
    // 260 characters with the NUL: one past what MAX_PATH holds.
    const std::string longPath =
        folder.Path() + std::string(250 - folder.Path().size(), 'p') + "\\nuvra.dll";
    ASSERT_EQ(longPath.size(), 260u);
    ASSERT_TRUE(folder.Copy(dllPath, longPath));
    {
        LoadedLibrary copy(Widen(longPath).c_str());
        ASSERT_TRUE(copy.IsLoaded()) << GetLastError();
        using Entry = HRESULT(WINAPI*)();
        const auto unregisterServer = reinterpret_cast<Entry>(
            reinterpret_cast<void*>(GetProcAddress(copy.Get(), "DllUnregisterServer")));
        ASSERT_NE(unregisterServer, nullptr);
        EXPECT_EQ(unregisterServer(), static_cast<HRESULT>(0x8007007A));
    }
    EXPECT_EQ(DumpClassEntries(), classes);
    EXPECT_EQ(DumpProxyStubEntries(), proxyStub);

    ASSERT_EQ(RunRegsvr32("/u /s", dllPath), 0);
    EXPECT_EQ(DumpClassEntries(), "");
    EXPECT_EQ(DumpProxyStubEntries(), "");
}

}  // namespace
