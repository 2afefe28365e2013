// The module's own registry script, run by the interpreter with a test path for the module.
#include "module/module.h"
#include "file_text.h"
#include "registrar_test_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// As the resource runner gives it: apostrophes doubled, since the script quotes the value.
constexpr const wchar_t* kEscapedModulePath = L"C:\\Nuvra Test\\it''s\\nuvra.dll";

// Each run gets a registrar of its own, so no variable outlives the call. The variables have to be
// in place before RunScript, which expands the text before it parses it. A failing
// AddStandardReplacements is reported by EXPECT, because GoogleTest's ASSERT macros need a void
// function, and the script still runs.
HRESULT RunModuleScript(BOOL registering)
{
    CRegObject registrar;
    EXPECT_EQ(CurrentModule->AddStandardReplacements(&registrar), S_OK);
    // ReplacementMap finds the earliest of equal names, so this value and the next count only
    // while AddStandardReplacements has added neither name.
    registrar.AddVariable(L"Module", kEscapedModulePath);
    registrar.AddVariable(L"Module_Raw", kEscapedModulePath);
    CRegScriptParser parser(&registrar);
    return parser.RunScript(ReadFileText(NUVRA_MODULE_SCRIPT).c_str(), registering);
}

const char kClassKey[] = "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}";

// Lines in the form that ScratchKey::Dump gives: a key's path alone, then path:name=type:data for
// its values, with @ as the default value. The apostrophe is single here although
// kEscapedModulePath doubles it, since reading the quoted text folds the pair: it''s becomes it's.
const std::string kRegisteredEntries =
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}:@=sz:QelAutoUpdate Class\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\InprocServer32\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\InprocServer32:@=sz:"
    "C:\\Nuvra Test\\it's\\nuvra.dll\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\InprocServer32:ThreadingModel=sz:Apartment\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\ProgID\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\ProgID:@=sz:Nuvra.QelAutoUpdate.1\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\Programmable\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\TypeLib\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\TypeLib:@=sz:"
    "{3F92D8BA-811E-43B7-8691-FD08856BB7ED}\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\VersionIndependentProgID\n"
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\VersionIndependentProgID:@=sz:"
    "Nuvra.QelAutoUpdate\n";

// Follows kRegisteredEntries in the expected dumps, as CLSID sorts before Nuvra.
const std::string kProgIdEntries =
    "Nuvra.QelAutoUpdate\n"
    "Nuvra.QelAutoUpdate:@=sz:QelAutoUpdate Class\n"
    "Nuvra.QelAutoUpdate\\CLSID\n"
    "Nuvra.QelAutoUpdate\\CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
    "Nuvra.QelAutoUpdate\\CurVer\n"
    "Nuvra.QelAutoUpdate\\CurVer:@=sz:Nuvra.QelAutoUpdate.1\n"
    "Nuvra.QelAutoUpdate.1\n"
    "Nuvra.QelAutoUpdate.1:@=sz:QelAutoUpdate Class\n"
    "Nuvra.QelAutoUpdate.1\\CLSID\n"
    "Nuvra.QelAutoUpdate.1\\CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n";

TEST(ModuleScript, IsStoredAsTheResourceCarriesIt)
{
    const std::string script = ReadFileText(NUVRA_MODULE_SCRIPT);
    // ASSERT ends the test on a wrong size, so the checks by position below run only on a text of
    // the expected length.
    ASSERT_EQ(script.size(), 657u);
    EXPECT_EQ(script.find('\0'), std::string::npos);
    // A byte-order mark is not blank to the token reader. It would become part of the first word,
    // and HKCR would no longer be found as a root key.
    EXPECT_NE(script.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(script.substr(0, 6), "HKCR\r\n");
    EXPECT_NE(script.find("\r\n\tNoRemove CLSID\r\n"), std::string::npos);
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\n') {
            EXPECT_EQ(script[i - 1], '\r') << i;
        }
        // For a return as the very last byte, script[i + 1] is the null that std::string keeps
        // behind its text, so the check fails without reading past the end.
        if (script[i] == '\r') {
            EXPECT_EQ(script[i + 1], '\n') << i;
        }
    }
}

// HKCR points into a key of the test's own: the whole tree that the script writes is seen.
class ModuleScriptTest : public ::testing::Test {
protected:
    ScratchKey scratch{"NuvraTestClasses"};
    PredefinedKeyOverride classes{HKEY_CLASSES_ROOT, scratch.Get()};
};

TEST_F(ModuleScriptTest, RegistersExactlyTheClassEntriesAndUnregistersAllButCLSID)
{
    // AddKeys gives the last key of its path the default value "seed". That value still being
    // there after each run shows that CLSID itself is neither rebuilt nor removed.
    scratch.AddKeys("CLSID");
    ASSERT_EQ(RunModuleScript(TRUE), S_OK);
    EXPECT_EQ(scratch.Dump(), "CLSID\nCLSID:@=sz:seed\n" + kRegisteredEntries + kProgIdEntries);

    ASSERT_EQ(RunModuleScript(FALSE), S_OK);
    EXPECT_EQ(scratch.Dump(), "CLSID\nCLSID:@=sz:seed\n");
    // Unregistering what is already gone has to succeed as well and change nothing.
    ASSERT_EQ(RunModuleScript(FALSE), S_OK);
    EXPECT_EQ(scratch.Dump(), "CLSID\nCLSID:@=sz:seed\n");
}

TEST_F(ModuleScriptTest, WorksFromAnEmptyRootAndLeavesOtherClassesAlone)
{
    scratch.AddKeys("CLSID\\{00000000-1111-2222-3333-444444444444}");
    ASSERT_EQ(RunModuleScript(TRUE), S_OK);
    const std::string other = "CLSID\\{00000000-1111-2222-3333-444444444444}\n"
                              "CLSID\\{00000000-1111-2222-3333-444444444444}:@=sz:seed\n";
    // CLSID has no value line here, because only the last key of the seeded path got one. The
    // foreign class comes first, its id starting with 0 and the module's with A.
    EXPECT_EQ(scratch.Dump(), "CLSID\n" + other + kRegisteredEntries + kProgIdEntries);
    ASSERT_EQ(RunModuleScript(FALSE), S_OK);
    EXPECT_EQ(scratch.Dump(), "CLSID\n" + other);
}

TEST_F(ModuleScriptTest, RegisteringAgainRebuildsTheClassKeyAndOverwritesTheProgIds)
{
    ASSERT_EQ(RunModuleScript(TRUE), S_OK);
    scratch.AddKeys(std::string(kClassKey) + "\\Stale");
    {
        CRegistryKey progId;
        ASSERT_EQ(progId.Open(scratch.Get(), "Nuvra.QelAutoUpdate", KEY_WRITE), ERROR_SUCCESS);
        progId.WriteString(nullptr, "old", REG_SZ);
        progId.WriteString("Foreign", "f", REG_SZ);
    }

    ASSERT_EQ(RunModuleScript(TRUE), S_OK);
    const std::string foreign = "Nuvra.QelAutoUpdate:Foreign=sz:f\n";
    std::string expected = "CLSID\n" + kRegisteredEntries + kProgIdEntries;
    expected.insert(expected.find("Nuvra.QelAutoUpdate\\CLSID\n"), foreign);
    EXPECT_EQ(scratch.Dump(), expected);

    // Values do not hold a key back, listed or not; only sub-keys do.
    ASSERT_EQ(RunModuleScript(FALSE), S_OK);
    EXPECT_EQ(scratch.Dump(), "CLSID\n");
}

// Reads the default value of the key at path. Each failure gives the same "(absent)", be it a
// missing key or a text that does not fit the 1024 bytes.
std::string DefaultValue(HKEY root, const std::string& path)
{
    char text[1024] = {};
    LONG size = sizeof(text);
    if (RegQueryValueA(root, path.c_str(), text, &size) != ERROR_SUCCESS)
        return "(absent)";
    return text;
}

// No fixture redirects HKEY_CLASSES_ROOT here, so the entries really stand there until the second
// run removes them.
TEST(ModuleScriptInClassesRoot, RoundTripsThroughTheRealClassesRoot)
{
    ASSERT_EQ(RunModuleScript(TRUE), S_OK);
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32"),
              "C:\\Nuvra Test\\it's\\nuvra.dll");
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, "Nuvra.QelAutoUpdate\\CurVer"),
              "Nuvra.QelAutoUpdate.1");
    ASSERT_EQ(RunModuleScript(FALSE), S_OK);
    for (const std::string& path : {std::string(kClassKey), std::string("Nuvra.QelAutoUpdate"),
                                    std::string("Nuvra.QelAutoUpdate.1")})
        EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, path), "(absent)") << path;
    // CLSID is shared by all registered classes, so it has to outlast the removal of this one.
    CRegistryKey classIds;
    EXPECT_EQ(classIds.Open(HKEY_CLASSES_ROOT, "CLSID", KEY_READ), ERROR_SUCCESS);
}

}  // namespace
