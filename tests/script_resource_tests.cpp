// Scripts run from resources. The test program is the module here: it carries the scripts of
// script_resource_tests.rc and no script 102, and being an executable it gets "Module" quoted.
#include "common/loaded_dll.h"
#include "registry_reads.h"
#include "scratch_folder.h"
#include "common/wide_text.h"

#include "module/module.h"
#include "registrar/reg_object.h"
#include "registrar/script_map_entry.h"
#include "registrar/script_resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs registration scripts stored as resources and checks the result by reading back one key
// below HKEY_CURRENT_USER. The ScriptResource fixture clears that key before and after each test,
// so whatever is found there was written by the test itself. Most tests go through CurrentModule
// with the test program as the module; two put a loaded DLL in its place with ModuleHandleSwap,
// and some call CRegObject directly. The last two tests touch no registry: they check
// CopyDoublingQuotes and the bytes of a script resource.
const char kTestKey[] = "Software\\NuvraScriptResourceTest";

// An absent value reads as kMissingValue, not as "", so a test that expects "" also proves that
// the value was written.
std::string ReadTestValue(const char* name)
{
    return ReadStringValue(HKEY_CURRENT_USER, kTestKey, name);
}

bool TestKeyExists()
{
    return KeyExists(HKEY_CURRENT_USER, kTestKey);
}

std::string ProgramPath()
{
    return ModulePath(nullptr);
}

std::wstring WideProgramPath()
{
    return Widen(ProgramPath());
}

// TearDown runs even after a fatal assertion, and SetUp clears what an interrupted run may have
// left. The results of the deletions are ignored, since a key already absent is the state wanted.
class ScriptResource : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    }
};

TEST_F(ScriptResource, MissingScriptReturnsTheLastErrorAndChangesNothing)
{
    // Entries that a wrong script run would remove or overwrite.
    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(2, TRUE, nullptr), S_OK);
    // Makes sure there is something to lose before the failing calls; otherwise the checks at the
    // end would prove nothing.
    ASSERT_EQ(ReadTestValue("ModuleRaw"), ProgramPath());

    const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    for (BOOL registering : {FALSE, TRUE}) {
        EXPECT_EQ(CurrentModule->ApplyScriptResourceById(102, registering, nullptr), notFound);
        EXPECT_EQ(CurrentModule->ApplyScriptResourceByName("NOSUCHSCRIPT", registering, nullptr),
                  notFound);
    }
    CRegObject registrar;
    // Script 2 exists, but no resource has this type, so the error names the type and not the
    // resource.
    EXPECT_EQ(registrar.UnregisterScriptResourceById(WideProgramPath().c_str(), 2, L"NOSUCHTYPE"),
              HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // The values of the first registration are still whole, after failed calls in both directions.
    EXPECT_EQ(ReadTestValue("Module"), "\"" + ProgramPath() + "\"");
    EXPECT_EQ(ReadTestValue("ModuleRaw"), ProgramPath());
    EXPECT_EQ(ReadTestValue("AppId"), "");
}

TEST_F(ScriptResource, EmptyScriptRegistersNothing)
{
    // Proves that resource 1 exists before its size is read, because SizeofResource also returns 0
    // on failure. The S_OK below then belongs to an empty script, not to one that was not found.
    HRSRC empty = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), "REGISTRY");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(SizeofResource(GetModuleHandleA(nullptr), empty), 0u);
    EXPECT_EQ(CurrentModule->ApplyScriptResourceById(1, TRUE, nullptr), S_OK);
    EXPECT_EQ(CurrentModule->ApplyScriptResourceById(1, FALSE, nullptr), S_OK);
    EXPECT_FALSE(TestKeyExists());
}

TEST_F(ScriptResource, ExecutableGetsItsPathQuotedAsModuleAndPlainAsModuleRaw)
{
    const std::string path = ProgramPath();
    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(2, TRUE, nullptr), S_OK);
    EXPECT_EQ(ReadTestValue("Module"), "\"" + path + "\"");
    EXPECT_EQ(ReadTestValue("ModuleRaw"), path);
    EXPECT_EQ(ReadTestValue("AppId"), "");

    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(2, FALSE, nullptr), S_OK);
    // Unregistering takes away the key itself, not just its values.
    EXPECT_FALSE(TestKeyExists());
}

// Makes another module the one whose script runs, for one test.
class ModuleHandleSwap {
public:
    // The initializer saves the old handle before the body overwrites it.
    explicit ModuleHandleSwap(HINSTANCE module) : saved(ModuleBaseRecord.moduleHandle)
    {
        ModuleBaseRecord.moduleHandle = module;
    }
    // Not copyable, since a copy's destructor would restore the handle while the original was
    // still in use.
    ModuleHandleSwap(const ModuleHandleSwap&) = delete;
    ModuleHandleSwap& operator=(const ModuleHandleSwap&) = delete;
    ~ModuleHandleSwap() { ModuleBaseRecord.moduleHandle = saved; }

private:
    HINSTANCE saved;
};

TEST_F(ScriptResource, LibraryGetsItsPathVerbatimAsBothModuleAndModuleRaw)
{
    // The script quotes both values, so the apostrophes must reach it doubled.
    ScratchFolder folder("nuvra script's 100%");
    const std::string path = folder.Path() + "it's here\\script_module.dll";
    ASSERT_TRUE(folder.Copy(LoadedDll::ProgramFolder() + "script_module.dll", path));
    LoadedDll library(path);
    ASSERT_TRUE(library.IsLoaded());
    ModuleHandleSwap swap(library.Get());

    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(2, TRUE, nullptr), S_OK);
    EXPECT_EQ(ReadTestValue("Module"), path);
    EXPECT_EQ(ReadTestValue("ModuleRaw"), path);
    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(2, FALSE, nullptr), S_OK);
    EXPECT_FALSE(TestKeyExists());
}

TEST_F(ScriptResource, ModulePathThatFillsTheBufferFailsBeforeAnyLoad)
{
    ScratchFolder folder("nuvra_script_path");
    const std::string fileName = "\\m.dll";
    const std::string padding(260 - folder.Path().size() - fileName.size(), 'p');
    const std::string path = folder.Path() + padding + fileName;
    ASSERT_EQ(path.size(), 260u);
    ASSERT_TRUE(folder.Copy(LoadedDll::ProgramFolder() + "script_module.dll", path));
    LoadedDll library(path);
    ASSERT_TRUE(library.IsLoaded()) << GetLastError();
    ModuleHandleSwap swap(library.Get());

    for (BOOL registering : {TRUE, FALSE})
        EXPECT_EQ(CurrentModule->ApplyScriptResourceById(2, registering, nullptr),
                  static_cast<HRESULT>(0x8007007A));
    EXPECT_FALSE(TestKeyExists());
}

TEST_F(ScriptResource, CallersPairNamedModuleWinsOverTheModulesOwn)
{
    // The name differs in case from "Module", so the match must ignore case. The entry with null
    // members ends the list, and a pair that the script does not use causes no error.
    const ScriptMapEntry pairs[] = {
        {L"MODULE", L"C:\\chosen by the caller"},
        {L"Unused", L"never referred to"},
        {nullptr, nullptr},
    };
    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(2, TRUE, pairs), S_OK);
    // The caller's text arrives without the quotes that the program's own path would get, and
    // ModuleRaw keeps the program's path.
    EXPECT_EQ(ReadTestValue("Module"), "C:\\chosen by the caller");
    EXPECT_EQ(ReadTestValue("ModuleRaw"), ProgramPath());
}

TEST_F(ScriptResource, IdAbove65535IsTakenByItsLow16Bits)
{
    // The low 16 bits of 0x10002 are 2, so script 2 runs.
    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(0x10002, TRUE, nullptr), S_OK);
    EXPECT_EQ(ReadTestValue("ModuleRaw"), ProgramPath());
}

TEST_F(ScriptResource, ScriptFoundByName)
{
    ASSERT_EQ(CurrentModule->ApplyScriptResourceByName("NAMEDSCRIPT", TRUE, nullptr), S_OK);
    EXPECT_EQ(ReadTestValue("ModuleRaw"), ProgramPath());
    ASSERT_EQ(CurrentModule->ApplyScriptResourceByName("NAMEDSCRIPT", FALSE, nullptr), S_OK);
    EXPECT_FALSE(TestKeyExists());
    // A null name gives E_OUTOFMEMORY here, while CRegObject's own by-name operation answers
    // E_INVALIDARG.
    EXPECT_EQ(CurrentModule->ApplyScriptResourceByName(nullptr, TRUE, nullptr), E_OUTOFMEMORY);
}

TEST_F(ScriptResource, ScriptLongerThanTheFixedBufferRunsFromTheHeap)
{
    ASSERT_EQ(CurrentModule->ApplyScriptResourceById(3, TRUE, nullptr), S_OK);
    // All 1,500 characters must come back; a script cut off at a fixed size would lose some or
    // fail to parse.
    EXPECT_EQ(ReadTestValue("Long"), std::string(1500, 'L'));
}

TEST_F(ScriptResource, RegistrarOperationsRefuseMissingArguments)
{
    const std::wstring path = WideProgramPath();
    CRegObject registrar;
    // The code depends on the operation: by id, a missing type gives E_OUTOFMEMORY; by name, a
    // missing name or type gives E_INVALIDARG. RunScriptResource without a module path gives
    // E_OUTOFMEMORY.
    EXPECT_EQ(registrar.RegisterScriptResourceById(path.c_str(), 2, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(registrar.UnregisterScriptResourceById(path.c_str(), 2, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(registrar.RegisterScriptResourceByName(path.c_str(), nullptr, L"REGISTRY"),
              E_INVALIDARG);
    EXPECT_EQ(registrar.UnregisterScriptResourceByName(path.c_str(), L"NAMEDSCRIPT", nullptr),
              E_INVALIDARG);
    EXPECT_EQ(registrar.RunScriptResource(nullptr, MAKEINTRESOURCEA(2), "REGISTRY", TRUE),
              E_OUTOFMEMORY);

    const char missingFile[] = "C:\\no such folder\\no such module.dll";
    ASSERT_EQ(LoadLibraryExA(missingFile, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // The expected code comes from making the same load here, not from a fixed number.
    // GetLastError has to be read before another call can change it.
    const HRESULT loadFailure = HRESULT_FROM_WIN32(GetLastError());
    EXPECT_EQ(registrar.RunScriptResource(L"C:\\no such folder\\no such module.dll",
                                          MAKEINTRESOURCEA(2), "REGISTRY", TRUE),
              loadFailure);
    EXPECT_FALSE(TestKeyExists());
}

// The capacity counts wide characters including the terminating NUL: a lone apostrophe needs 3,
// two for the pair and one for the NUL.
struct QuoteCase {
    const wchar_t* source;
    size_t capacity;
    const wchar_t* copied;
};
const QuoteCase kQuoteCases[] = {
    {L"C:\\it's\\a.dll", 32, L"C:\\it''s\\a.dll"},
    {L"''", 8, L"''''"},
    {L"'", 3, L"''"},
    {L"'", 2, L"'"},      // the double does not fit and is dropped, not cut in half
    {L"ab'", 4, L"ab'"},
    {L"abcdef", 4, L"abc"},
    {L"", 1, L""},
    {L"abc", 1, L""},
};

TEST(CopyDoublingQuotes, DoublesApostrophesWithinTheCapacity)
{
    for (const QuoteCase& row : kQuoteCases) {
        wchar_t buffer[40];
        // The buffer is larger than the largest capacity, 32, and filled with a marker, so a write
        // past the capacity shows as a changed '#'.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        CopyDoublingQuotes(buffer, row.capacity, row.source);
        EXPECT_STREQ(buffer, row.copied) << "capacity " << row.capacity;
        for (size_t i = row.capacity; i < 40; ++i)
            ASSERT_EQ(buffer[i], L'#') << "written past the capacity at " << i;
    }
    wchar_t untouched[2] = {L'#', L'#'};
    // With a capacity of 0 there is no room even for the NUL, so nothing may be written.
    CopyDoublingQuotes(untouched, 0, L"abc");
    EXPECT_EQ(untouched[0], L'#');
}

// The DLL's own script resource, as the class's registration reads it.
TEST(ClassScriptResource, StoredAsJapaneseAnsiTextWithCrLfLineEnds)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    HRSRC found = FindResourceExA(dll.Get(), "REGISTRY", MAKEINTRESOURCEA(102),
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    ASSERT_NE(found, nullptr);
    const DWORD size = SizeofResource(dll.Get(), found);
    EXPECT_EQ(size, 657u);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(dll.Get(), found)));
    ASSERT_NE(bytes, nullptr);
    const std::string text(bytes, size);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.compare(0, 8, "HKCR\r\n{\r"), 0);  // no byte-order mark
    EXPECT_EQ(text.compare(size - 3, 3, "}\r\n"), 0);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << "bare line feed at " << at;
    EXPECT_NE(text.find("\t\t\tInprocServer32 = s '%MODULE%'\r\n"), std::string::npos);
}

}  // namespace
