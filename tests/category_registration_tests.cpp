// A class's component categories: recorded through the system's manager, withdrawn, and the
// emptied list keys removed; and the calls made on a stand-in manager.
#include "import_patch.h"
#include "recording_category_manager.h"
#include "registry_reads.h"

#include "platform/component_categories.h"
#include "registrar/category_map_entry.h"
#include "registrar/category_registration.h"
#include "registrar/registry_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const CLSID kTestClass = {0x4D2A61E0, 0x58B3, 0x4C7F, {0x9A, 0x10, 0x2E, 0x6B, 0x73, 0x0C, 0x41, 0x01}};
const GUID kCategoryA = {0x4D2A61E1, 0x58B3, 0x4C7F, {0x9A, 0x10, 0x2E, 0x6B, 0x73, 0x0C, 0x41, 0x01}};
const GUID kCategoryB = {0x4D2A61E2, 0x58B3, 0x4C7F, {0x9A, 0x10, 0x2E, 0x6B, 0x73, 0x0C, 0x41, 0x01}};
const GUID kCategoryC = {0x4D2A61E3, 0x58B3, 0x4C7F, {0x9A, 0x10, 0x2E, 0x6B, 0x73, 0x0C, 0x41, 0x01}};
// The four strings spell out the GUIDs above, the last eight bytes split into two and six. The
// registry checks compare text, so a changed GUID must be changed here too.
const char kClassKey[] = "CLSID\\{4D2A61E0-58B3-4C7F-9A10-2E6B730C4101}";
const char kCategoryAName[] = "{4D2A61E1-58B3-4C7F-9A10-2E6B730C4101}";
const char kCategoryBName[] = "{4D2A61E2-58B3-4C7F-9A10-2E6B730C4101}";
const char kCategoryCName[] = "{4D2A61E3-58B3-4C7F-9A10-2E6B730C4101}";
const std::string kImplemented = std::string(kClassKey) + "\\Implemented Categories";
const std::string kRequired = std::string(kClassKey) + "\\Required Categories";

// Implemented A, required B and required C ("any other kind" than 1 means required).
const CategoryMapEntry kCategories[] = {
    {kCategoryImplemented, &kCategoryA},
    {kCategoryRequired, &kCategoryB},
    {7, &kCategoryC},
    {kCategoryListEnd, nullptr},
};
// Not the same as a null list: with only the end row the class is still processed, and
// unregistering still removes empty list keys.
const CategoryMapEntry kNoCategories[] = {
    {kCategoryListEnd, nullptr},
};

// Returns void because ASSERT_EQ needs it. A failure ends only this helper; the calling test goes
// on.
void CreateKey(const std::string& path, const char* value = nullptr)
{
    CRegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                         nullptr),
              ERROR_SUCCESS);
    if (value != nullptr)
        key.WriteString("note", value, REG_SZ);
}

class ComApartment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SUCCEEDED also admits S_FALSE, which says COM was already initialized on this thread and
        // needs its CoUninitialize just the same.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // Clears what an interrupted earlier run may have left. The result is not checked, as the
        // key normally does not exist.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey);
        CoUninitialize();
    }
};

using SystemCategories = ComApartment;

TEST_F(SystemCategories, RegisteredThroughTheManagerAndWithdrawnWithTheEmptiedKeys)
{
    CreateKey(kClassKey);
    ASSERT_EQ(RegisterClassCategories(kTestClass, kCategories, TRUE), S_OK);
    EXPECT_TRUE(KeyExists(kImplemented + "\\" + kCategoryAName));
    EXPECT_TRUE(KeyExists(kRequired + "\\" + kCategoryBName));
    EXPECT_TRUE(KeyExists(kRequired + "\\" + kCategoryCName));
    // B is listed as required, so it must not turn up among the implemented ones.
    EXPECT_FALSE(KeyExists(kImplemented + "\\" + kCategoryBName));

    ASSERT_EQ(RegisterClassCategories(kTestClass, kCategories, FALSE), S_OK);
    EXPECT_FALSE(KeyExists(kImplemented));
    EXPECT_FALSE(KeyExists(kRequired));
    // The cleaning stops at the two list keys; the class's own key stays although nothing is left
    // below it.
    EXPECT_TRUE(KeyExists(kClassKey));
}

TEST_F(SystemCategories, ListKeyWithSomeoneElsesCategoryStays)
{
    CreateKey(kClassKey);
    ASSERT_EQ(RegisterClassCategories(kTestClass, kCategories, TRUE), S_OK);
    // kCategories does list C, but as required, so unregistering withdraws it from the other list
    // key and leaves this entry alone.
    CreateKey(kImplemented + "\\" + kCategoryCName);  // left there by another program

    ASSERT_EQ(RegisterClassCategories(kTestClass, kCategories, FALSE), S_OK);
    EXPECT_FALSE(KeyExists(kImplemented + "\\" + kCategoryAName));
    EXPECT_TRUE(KeyExists(kImplemented + "\\" + kCategoryCName));
    EXPECT_FALSE(KeyExists(kRequired));
}

TEST_F(SystemCategories, EmptyListStillRemovesEmptyKeysWhenUnregistering)
{
    // Only subkeys keep a list key alive: this one has a value but no subkey and goes, while the
    // required key has a subkey and stays.
    CreateKey(kImplemented, "values do not keep a key");
    CreateKey(kRequired + "\\" + kCategoryBName);
    ASSERT_EQ(RegisterClassCategories(kTestClass, kNoCategories, TRUE), S_OK);
    // Registering never tidies up; the empty key disappears only in the unregistering call below.
    EXPECT_TRUE(KeyExists(kImplemented));

    ASSERT_EQ(RegisterClassCategories(kTestClass, kNoCategories, FALSE), S_OK);
    EXPECT_FALSE(KeyExists(kImplemented));
    EXPECT_TRUE(KeyExists(kRequired + "\\" + kCategoryBName));
}

class StandInManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Calls is global and outlives the fixture, so counts from the test before would otherwise
        // be carried over.
        Calls.creations = 0;
        Calls.keyOpens = 0;
        Calls.creationResult = S_OK;
        Calls.manager.references = 0;
        Calls.manager.calls.clear();
        // 0 makes no call fail; 2, for instance, makes the second one fail.
        Calls.manager.failingCall = 0;
        Calls.manager.expectedClass = kTestClass;
        // The patches are applied when the members are constructed. If one had not taken, the test
        // would reach the real manager or registry, so the body must not run.
        ASSERT_TRUE(creation.IsApplied());
        ASSERT_TRUE(keyOpen.IsApplied());
    }

    // Patches the import table of the test executable, so only calls made from this module through
    // that import are redirected.
    ImportPatch creation{GetModuleHandleA(nullptr), "ole32.dll", "CoCreateInstance",
                         reinterpret_cast<void*>(StandInCoCreateInstance)};
    ImportPatch keyOpen{GetModuleHandleA(nullptr), "advapi32.dll", "RegOpenKeyExA",
                        reinterpret_cast<void*>(StandInRegOpenKeyExA)};
};

TEST_F(StandInManager, NullListOrNullClassMakesNoCallAtAll)
{
    for (BOOL registering : {TRUE, FALSE}) {
        EXPECT_EQ(RegisterClassCategories(kTestClass, nullptr, registering), S_OK);
        // A valid list does not help when the class is GUID_NULL. Either null ends the call before
        // the manager is created.
        EXPECT_EQ(RegisterClassCategories(GUID_NULL, kCategories, registering), S_OK);
    }
    EXPECT_EQ(Calls.creations, 0);
    EXPECT_EQ(Calls.keyOpens, 0);
}

TEST_F(StandInManager, EachRowGoesToItsMethodWithOneCategory)
{
    ASSERT_EQ(RegisterClassCategories(kTestClass, kCategories, TRUE), S_OK);
    const std::vector<std::string> registered = {
        std::string("RegisterImpl class 1 ") + kCategoryAName,
        std::string("RegisterReq class 1 ") + kCategoryBName,
        std::string("RegisterReq class 1 ") + kCategoryCName,
    };
    EXPECT_EQ(Calls.manager.calls, registered);
    // Each reference taken on the manager has been given back.
    EXPECT_EQ(Calls.manager.references, 0u);
    // The list keys are looked at only when unregistering.
    EXPECT_EQ(Calls.keyOpens, 0);

    Calls.manager.calls.clear();
    ASSERT_EQ(RegisterClassCategories(kTestClass, kCategories, FALSE), S_OK);
    const std::vector<std::string> withdrawn = {
        std::string("UnregisterImpl class 1 ") + kCategoryAName,
        std::string("UnregisterReq class 1 ") + kCategoryBName,
        std::string("UnregisterReq class 1 ") + kCategoryCName,
    };
    EXPECT_EQ(Calls.manager.calls, withdrawn);
    EXPECT_EQ(Calls.manager.references, 0u);
    EXPECT_EQ(Calls.keyOpens, 2);  // the two list keys
}

TEST_F(StandInManager, FirstRegisterFailureEndsTheWalkButUnregisterFailuresDoNot)
{
    // With the second of three rows failing, the third is never tried: two calls are recorded, the
    // error is returned, and the manager is released all the same.
    Calls.manager.failingCall = 2;
    EXPECT_EQ(RegisterClassCategories(kTestClass, kCategories, TRUE), E_ACCESSDENIED);
    EXPECT_EQ(Calls.manager.calls.size(), 2u);
    EXPECT_EQ(Calls.manager.references, 0u);

    Calls.manager.calls.clear();
    // When withdrawing, the first failure is passed over: all three rows are tried and the answer
    // is S_OK.
    Calls.manager.failingCall = 1;
    EXPECT_EQ(RegisterClassCategories(kTestClass, kCategories, FALSE), S_OK);
    EXPECT_EQ(Calls.manager.calls.size(), 3u);
    EXPECT_EQ(Calls.manager.references, 0u);
}

TEST_F(StandInManager, MissingManagerSkipsTheCategories)
{
    Calls.creationResult = REGDB_E_CLASSNOTREG;
    for (BOOL registering : {TRUE, FALSE})
        EXPECT_EQ(RegisterClassCategories(kTestClass, kCategories, registering), S_OK);
    // One attempt for each direction.
    EXPECT_EQ(Calls.creations, 2);
    EXPECT_TRUE(Calls.manager.calls.empty());
    // Without a manager even the unregistering call leaves the list keys alone, so their cleaning
    // depends on the manager having been created.
    EXPECT_EQ(Calls.keyOpens, 0);
}

}  // namespace
