// Class-object lookup over an object map of the test's own, whose class-object creator is
// counted.
#include "allocation_hooks.h"
#include "module/com_ref.h"
#include "module/module.h"
#include "update_control/class_factory.h"
#include "update_control/qel_auto_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Checks GetModuleClassObject by putting the fixture's own object map in place of the module's.
// The lookup takes the first row that has the class and a creator, makes the class object at most
// once, keeps it in the row, and queries it for the requested interface. The creators in the rows
// count their runs, which tells a cached answer from a new creation. The map pointer, the count
// and the server record are shared by all the tests, so each has to be put back or reset.
const CLSID kCountedClass = {0x2b0c6e51, 0x7d3a, 0x4f08, {0x8e, 0x11, 0x5a, 0x62, 0x0c, 0x9d, 0x47, 0x31}};
const CLSID kSecondRowClass = {0x2b0c6e52, 0x7d3a, 0x4f08, {0x8e, 0x11, 0x5a, 0x62, 0x0c, 0x9d, 0x47, 0x31}};
const CLSID kEmptyCreatorClass = {0x2b0c6e53, 0x7d3a, 0x4f08, {0x8e, 0x11, 0x5a, 0x62, 0x0c, 0x9d, 0x47, 0x31}};
const CLSID kUnknownClass = {0x2b0c6e54, 0x7d3a, 0x4f08, {0x8e, 0x11, 0x5a, 0x62, 0x0c, 0x9d, 0x47, 0x31}};
void* const kStaleTarget = reinterpret_cast<void*>(0x1234);

// Atomic because the creators may run on several threads.
std::atomic<int> creations{0};

HRESULT WINAPI CountingCreateClassObject(InstanceCreator creator, REFIID riid, void** out)
{
    // Counted before the attempt, so that failed creations are included.
    ++creations;
    // Widens the window in which other threads find the row still empty.
    Sleep(20);
    return CComClassFactory::CreateClassObject(creator, riid, out);
}

// Reports success and makes nothing.
HRESULT WINAPI EmptyCreateClassObject(InstanceCreator, REFIID, void**)
{
    // Leaves the out-pointer unset despite S_OK, so the lookup cannot go by the result alone and
    // has to see whether it received an object.
    ++creations;
    return S_OK;
}

// The values are matched to ObjectMapEntry's fields by position, so they must follow its order.
// Only the class and its class-object creator vary between rows.
ObjectMapEntry Row(const CLSID* classId, ClassObjectCreator createClassObject)
{
    return {classId,
            &CQelAutoUpdate::UpdateRegistry,
            createClassObject,
            &CQelAutoUpdate::CreateInstance,
            nullptr,
            0,
            &CQelAutoUpdate::GetObjectDescription,
            &CQelAutoUpdate::GetCategoryMap,
            &CQelAutoUpdate::ClassStartStop};
}

class ClassObjectLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        creations = 0;
        savedMap = CurrentModule->objectMap;
        CurrentModule->objectMap = map;
    }
    void TearDown() override
    {
        for (ObjectMapEntry& row : map) {
            // The row owns one reference to its class object. The map dies with the fixture, so
            // that reference has to be given back here.
            if (row.classObject != nullptr)
                row.classObject.load()->Release();
            row.classObject = nullptr;
        }
        CurrentModule->objectMap = savedMap;
    }

    HRESULT Lookup(REFCLSID classId, REFIID riid, void** out)
    {
        return CurrentModule->GetModuleClassObject(classId, riid, out);
    }

    // The empty last row ends the walk. The second and third rows share a class so that a lookup
    // has to pass the one without a creator and go on.
    ObjectMapEntry map[5] = {
        Row(&kCountedClass, &CountingCreateClassObject),
        Row(&kSecondRowClass, nullptr),  // skipped: no creator
        Row(&kSecondRowClass, &CountingCreateClassObject),
        Row(&kEmptyCreatorClass, &EmptyCreateClassObject),
        {},
    };
    ObjectMapEntry* savedMap = nullptr;
};

TEST_F(ClassObjectLookup, FirstRequestCreatesAndLaterOnesReuse)
{
    ComRef<IUnknown> first;
    ASSERT_EQ(Lookup(kCountedClass, IID_IClassFactory, first.OutVoid()), S_OK);
    EXPECT_EQ(map[0].classObject, first.Get());
    ComRef<IUnknown> second;
    // Asked from another thread to show that the cached object serves the whole module and not
    // just the thread that created it.
    std::thread([&] {
        EXPECT_EQ(Lookup(kCountedClass, IID_IClassFactory, second.OutVoid()), S_OK);
    }).join();
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(creations, 1);
    // Three references exist: the row's and the two found here. Releasing one leaves 2, releasing
    // the other leaves 1.
    EXPECT_EQ(first.Detach()->Release(), 2u);
    EXPECT_EQ(second.Detach()->Release(), 1u);  // the row's reference is left
}

TEST_F(ClassObjectLookup, ThreadsAskingAtOnceShareOneCreation)
{
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<ComRef<IUnknown>> found(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) {
            }
            EXPECT_EQ(Lookup(kCountedClass, IID_IClassFactory, found[i].OutVoid()), S_OK);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(creations, 1);
    const IUnknown* const firstFound = found[0].Get();
    for (ComRef<IUnknown>& factory : found) {
        ASSERT_NE(factory.Get(), nullptr);
        EXPECT_EQ(factory.Get(), firstFound);
        factory.Close();
    }
    EXPECT_EQ(map[0].classObject.load()->AddRef(), 2u);
    EXPECT_EQ(map[0].classObject.load()->Release(), 1u);
}

TEST_F(ClassObjectLookup, MissingInterfaceLeavesTheClassObjectCached)
{
    void* out = kStaleTarget;
    // The creation succeeds and is cached; only the query that follows it fails.
    EXPECT_EQ(Lookup(kCountedClass, IID_IQelAutoUpdate, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_NE(map[0].classObject, nullptr);
    // The failed query left no reference either: the row's is the only one.
    EXPECT_EQ(map[0].classObject.load()->AddRef(), 2u);
    EXPECT_EQ(map[0].classObject.load()->Release(), 1u);

    ComRef<IUnknown> found;
    ASSERT_EQ(Lookup(kCountedClass, IID_IClassFactory, found.OutVoid()), S_OK);
    EXPECT_EQ(found.Get(), map[0].classObject);
    EXPECT_EQ(creations, 1);
}

TEST_F(ClassObjectLookup, FailedCreationLeavesTheRowEmptyForTheNextTry)
{
    AllocationHooks hooks;
    const LONG before = CurrentModule->GetModuleLockCount();
    const AllocationFailure failures[] = {AllocationFailure::kNullResult,
                                          AllocationFailure::kThrowsBadAlloc};
    for (AllocationFailure failure : failures) {
        // The second round finds the row empty and tries again, so a failure is not remembered.
        AllocationHooks::failure = failure;
        void* out = kStaleTarget;
        EXPECT_EQ(Lookup(kCountedClass, IID_IClassFactory, &out), E_OUTOFMEMORY);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(map[0].classObject, nullptr);
        // Failed attempts must not leave a module lock behind, or the module could never unload.
        EXPECT_EQ(CurrentModule->GetModuleLockCount(), before);
    }
    AllocationHooks::failure = AllocationFailure::kNone;
    ComRef<IUnknown> found;
    EXPECT_EQ(Lookup(kCountedClass, IID_IClassFactory, found.OutVoid()), S_OK);
    EXPECT_NE(found.Get(), nullptr);
    // Two failed attempts and the one that succeeded.
    EXPECT_EQ(creations, 3);
}

TEST_F(ClassObjectLookup, RowsWithoutCreatorAreSkipped)
{
    ComRef<IUnknown> found;
    ASSERT_EQ(Lookup(kSecondRowClass, IID_IClassFactory, found.OutVoid()), S_OK);
    EXPECT_EQ(map[1].classObject, nullptr);
    EXPECT_EQ(found.Get(), map[2].classObject);
    // Only the matching row is filled; passing over another class's row creates nothing for it.
    EXPECT_EQ(map[0].classObject, nullptr);
}

TEST_F(ClassObjectLookup, NothingFoundIsClassNotAvailable)
{
    struct Case { const char* name; const CLSID* classId; ObjectMapEntry* map; };
    // Holds nothing but the end row, so the walk stops at once.
    ObjectMapEntry emptyMap[1] = {};
    const Case cases[] = {
        {"no row for the class", &kUnknownClass, map},
        {"creator made nothing", &kEmptyCreatorClass, map},
        {"empty map", &kCountedClass, emptyMap},
        {"no map", &kCountedClass, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CurrentModule->objectMap = row.map;
        void* out = kStaleTarget;
        EXPECT_EQ(Lookup(*row.classId, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
    }
    // The last case left the map null; the next lookup needs a row that could succeed, so that
    // only the null out-pointer can be refused.
    CurrentModule->objectMap = map;
    EXPECT_EQ(Lookup(kCountedClass, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(creations, 1);  // only the empty creator ran
}

TEST_F(ClassObjectLookup, LookupWithoutItsLockCreatesNothing)
{
    const UINT32 savedMarker = ServerRecord.sizeMarker;
    // With the marker at zero the lookup answers as if its lock had never been set up.
    ServerRecord.sizeMarker = 0;
    void* out = kStaleTarget;
    EXPECT_EQ(Lookup(kUnknownClass, IID_IClassFactory, &out), E_UNEXPECTED);
    EXPECT_EQ(out, nullptr);
    // The answer depends on how far the lookup gets: no row for the class gives E_UNEXPECTED, a
    // row whose object has yet to be made gives E_OUTOFMEMORY.
    EXPECT_EQ(Lookup(kCountedClass, IID_IClassFactory, &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    // The record is global, so it has to be put back for the tests that follow.
    ServerRecord.sizeMarker = savedMarker;
    EXPECT_EQ(creations, 0);
}

}  // namespace
