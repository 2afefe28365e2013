// The registration sequence over an object map of the test's own: the mirrored orders of script
// and category steps, the first failure ending it, and the type-library step on request.
#include "import_patch.h"
#include "common/library_platform.h"
#include "common/loaded_dll.h"
#include "recording_category_manager.h"
#include "registry_reads.h"

#include "module/module.h"
#include "registrar/category_map_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const CLSID kFirstClass = {0x4D2A61F0, 0x58B3, 0x4C7F, {0x9A, 0x10, 0x2E, 0x6B, 0x73, 0x0C, 0x41, 0x02}};
const CLSID kSecondClass = {0x4D2A61F1, 0x58B3, 0x4C7F, {0x9A, 0x10, 0x2E, 0x6B, 0x73, 0x0C, 0x41, 0x02}};
const GUID kCategory = {0x4D2A61F2, 0x58B3, 0x4C7F, {0x9A, 0x10, 0x2E, 0x6B, 0x73, 0x0C, 0x41, 0x02}};
// The text form of kCategory, as it appears in the log; the two must be changed together.
const char kCategoryName[] = "{4D2A61F2-58B3-4C7F-9A10-2E6B730C4102}";
const char kFixtureLibraryKey[] = "TypeLib\\{6B1F7E52-3C0D-4E8A-9F21-0A5D2C7B9E13}";

const CategoryMapEntry kCategories[] = {
    {kCategoryImplemented, &kCategory},
    {kCategoryListEnd, nullptr},
};

// What the first row's script step returns; SetUp sets it back to S_OK for each test.
HRESULT FirstUpdateResult = S_OK;

HRESULT WINAPI UpdateFirst(BOOL registering)
{
    // Logged before returning, so a step that fails still has its entry.
    Calls.manager.calls.push_back(registering ? "script first register" : "script first remove");
    return FirstUpdateResult;
}

HRESULT WINAPI UpdateSecond(BOOL registering)
{
    Calls.manager.calls.push_back(registering ? "script second register" : "script second remove");
    return S_OK;
}

const CategoryMapEntry* WINAPI SomeCategories()
{
    return kCategories;
}

// A null list stands for a row without categories, for which no manager is created.
const CategoryMapEntry* WINAPI NoCategories()
{
    return nullptr;
}

void WINAPI NoStartStop(bool) {}

// The second row declares categories; the manager is a stand-in, so each of its calls is logged
// beside the script steps.
ObjectMapEntry TestMap[] = {
    {&kFirstClass, UpdateFirst, nullptr, nullptr, nullptr, 0, nullptr, NoCategories, NoStartStop},
    {&kSecondClass, UpdateSecond, nullptr, nullptr, nullptr, 0, nullptr, SomeCategories,
     NoStartStop},
    {},
};

class RegistrationSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(creation.IsApplied());
        savedMap = CurrentModule->objectMap;
        savedTypeLibraryModule = ServerRecord.typeLibraryModule;
        CurrentModule->objectMap = TestMap;
        // Replaces the whole record, with its log, counters and failingCall, so expectedClass has
        // to be set after it.
        Calls = PlatformCalls();
        Calls.manager.expectedClass = kSecondClass;
        FirstUpdateResult = S_OK;
        // A library key left by an earlier run would pass for one written by this test.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kFixtureLibraryKey);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, kFixtureLibraryKey);
    }
    void TearDown() override
    {
        CurrentModule->objectMap = savedMap;
        ServerRecord.typeLibraryModule = savedTypeLibraryModule;
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kFixtureLibraryKey);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, kFixtureLibraryKey);
    }

    ImportPatch creation{GetModuleHandleA(nullptr), "ole32.dll", "CoCreateInstance",
                         reinterpret_cast<void*>(StandInCoCreateInstance)};
    ObjectMapEntry* savedMap = nullptr;
    HINSTANCE savedTypeLibraryModule = nullptr;
};

TEST_F(RegistrationSequence, ScriptsBeforeCategoriesAndCategoriesBeforeScriptsWhenRemoving)
{
    // FALSE leaves out the type-library step, so the log holds the complete work of the pass.
    ASSERT_EQ(CurrentModule->RegisterServerClasses(FALSE), S_OK);
    const std::vector<std::string> registered = {
        "script first register",
        "script second register",
        std::string("RegisterImpl class 1 ") + kCategoryName,
    };
    EXPECT_EQ(Calls.manager.calls, registered);

    // Clears the log only. The count of creations goes on, so the 2 expected below is one for each
    // pass.
    Calls.manager.calls.clear();
    ASSERT_EQ(CurrentModule->UnregisterServerClasses(FALSE), S_OK);
    // Rows are visited in the same order as for registering; only the steps within a row are
    // reversed. The second row therefore removes its category before its script.
    const std::vector<std::string> removed = {
        "script first remove",
        std::string("UnregisterImpl class 1 ") + kCategoryName,
        "script second remove",
    };
    EXPECT_EQ(Calls.manager.calls, removed);
    EXPECT_EQ(Calls.creations, 2);  // only the row that declares categories reaches the manager
}

TEST_F(RegistrationSequence, FirstFailureEndsTheSequence)
{
    // A distinct error code, expected back unchanged from the whole sequence.
    FirstUpdateResult = HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(CurrentModule->RegisterServerClasses(FALSE), FirstUpdateResult);
    EXPECT_EQ(Calls.manager.calls, std::vector<std::string>{"script first register"});

    // The second row's category registration fails: its script stays written, nothing follows.
    FirstUpdateResult = S_OK;
    Calls.manager.calls.clear();
    // The position in the shared log, script steps included: two scripts come first, so the third
    // entry is the category call.
    Calls.manager.failingCall = 3;
    // TRUE asks for the type-library step as well, yet the result is still the category call's
    // error.
    EXPECT_EQ(CurrentModule->RegisterServerClasses(TRUE), E_ACCESSDENIED);
    EXPECT_EQ(Calls.manager.calls.size(), 3u);
    EXPECT_FALSE(KeyExists(kFixtureLibraryKey));

    Calls.manager.calls.clear();
    // Turns the category failure off, so that the first script's error is the one that ends the
    // removal.
    Calls.manager.failingCall = 0;
    FirstUpdateResult = E_ACCESSDENIED;
    EXPECT_EQ(CurrentModule->UnregisterServerClasses(FALSE), E_ACCESSDENIED);
    EXPECT_EQ(Calls.manager.calls, std::vector<std::string>{"script first remove"});
}

TEST_F(RegistrationSequence, TypeLibraryStepOnlyWhenAskedFor)
{
    LoadedDll typeLibraryModule(LoadedDll::ProgramFolder() + "typelib_module.dll");
    ASSERT_TRUE(typeLibraryModule.IsLoaded());
    ServerRecord.typeLibraryModule = typeLibraryModule.Get();

    ASSERT_EQ(CurrentModule->RegisterServerClasses(FALSE), S_OK);
    EXPECT_FALSE(KeyExists(kFixtureLibraryKey));
    ASSERT_EQ(CurrentModule->RegisterServerClasses(TRUE), S_OK);
    EXPECT_TRUE(KeyExists(std::string(kFixtureLibraryKey) + "\\1.0\\0\\" + kLibraryPlatformKey));

    ASSERT_EQ(CurrentModule->UnregisterServerClasses(FALSE), S_OK);
    EXPECT_TRUE(KeyExists(std::string(kFixtureLibraryKey) + "\\1.0"));
    ASSERT_EQ(CurrentModule->UnregisterServerClasses(TRUE), S_OK);
    EXPECT_FALSE(KeyExists(std::string(kFixtureLibraryKey) + "\\1.0"));
}

TEST_F(RegistrationSequence, EmptyMapGoesStraightToTheTypeLibraryStep)
{
    ObjectMapEntry emptyMap[] = {{}};
    // Covers a module with no map and one whose map holds just the empty end row. The cast is
    // needed because both items of the list must have the same type.
    for (ObjectMapEntry* map : {static_cast<ObjectMapEntry*>(nullptr), emptyMap}) {
        CurrentModule->objectMap = map;
        EXPECT_EQ(CurrentModule->RegisterServerClasses(FALSE), S_OK);
        EXPECT_EQ(CurrentModule->UnregisterServerClasses(FALSE), S_OK);
        // The test program carries no type library and has no ".tlb" beside it.
        EXPECT_TRUE(FAILED(CurrentModule->RegisterServerClasses(TRUE)));
    }
    // Covers all six calls of the loop: neither form of empty map led to a script step or a
    // category call.
    EXPECT_TRUE(Calls.manager.calls.empty());
}

}  // namespace
