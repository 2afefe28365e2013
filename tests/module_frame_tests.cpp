// The module object, its static companions and the entry points that drive them. The entry
// points are linked into this program, so DllMain and DllCanUnloadNow act on a module object
// the test controls.
#include "module/com_ref.h"
#include "module/critical_section.h"
#include "module/module.h"
#include "module/object_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Takes module objects through construction, start, class lookup, locking and termination, both
// directly and through the DLL entry points. Most tests declare a StandInModule, which becomes
// CurrentModule, the object that AddCleanup and the entry points act on. The fakes record what the
// module does to them in file-level state (events, creations and the reference count of
// fakeClassObject), which the fixture clears before each of its tests. Tests that change other
// globals, such as the library id or ServerRecord's marker, put the old value back themselves.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved);
STDAPI DllCanUnloadNow();
STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, void** out);

namespace {

// Taken before main, before anything could have started a module.
const GUID kLibraryIdAtLoad = CModuleBase::libraryId;

const GUID kZeroGuid = {};

// A module object in the program's own place: constructing a CComModule points CurrentModule
// at it, and this puts the program's own back. Unlike the automation tests' ScopedModule it
// leaves termination to the test, which is what these tests examine.
struct StandInModule {
    // Must stay declared before module. Members are initialised in declaration order, so this
    // saves CurrentModule before the CComModule constructor overwrites it.
    CComModule* previous = CurrentModule;
    CComModule module;
    // The destructor body runs before the members are destroyed, so CurrentModule already points
    // at the previous module while this one is being torn down.
    ~StandInModule() { CurrentModule = previous; }
};

// What happened, in order, during one test.
std::vector<std::string> events;

// A class object that only logs its releases.
class FakeClassObject : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        // Follows the COM rule that the output is nulled before any refusal, so a caller never
        // sees a stale pointer next to E_NOINTERFACE.
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Never deletes, because the one instance is a static object. Each call is logged, whoever
    // makes it, so a test that checks the order of events must clear the entries left by its own
    // releases.
    ULONG STDMETHODCALLTYPE Release() override
    {
        events.push_back("release class object");
        return --references;
    }
    // Starts at zero, unlike a usual COM object: CreateFakeClassObject adds the reference that it
    // hands to its caller.
    ULONG references = 0;
};

FakeClassObject fakeClassObject;

const CLSID kFakeClass = {0x6a1e0d52, 0x3c1f, 0x4b8e, {0x9a, 0x10, 0x21, 0x7d, 0x55, 0xc0, 0x11, 0x02}};

// Counts calls to the creator, so a test can show that a refused lookup never got as far as
// creating anything.
int creations = 0;

HRESULT WINAPI CreateFakeClassObject(InstanceCreator, REFIID, void** out)
{
    ++creations;
    fakeClassObject.AddRef();
    *out = static_cast<IUnknown*>(&fakeClassObject);
    return S_OK;
}

void WINAPI FakeStartStop(bool starting)
{
    events.push_back(starting ? "start" : "stop");
}

// The argument has to be a null-terminated string. The const_cast at the AddCleanup calls only
// satisfies the void* parameter; the literal is read here and not written.
void WINAPI LogCleanup(void* argument)
{
    events.push_back(static_cast<const char*>(argument));
}

// A map with one class and an empty row to end it, since InitializeModule is given no row count.
// The rows are not const because the module stores the class object it created in them.
struct FakeObjectMap {
    ObjectMapEntry rows[2] = {
        {&kFakeClass, nullptr, CreateFakeClassObject, nullptr, nullptr, 0, nullptr, nullptr,
         FakeStartStop},
        {},
    };
};

// An interface table that counts its references; the real one answers AddRef and Release with
// a constant under Wine.
class CountingInterfaceTable : public IGlobalInterfaceTable {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE RegisterInterfaceInGlobal(IUnknown*, REFIID, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RevokeInterfaceFromGlobal(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInterfaceFromGlobal(DWORD, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    // Starts at one, for the reference the module owns once a test assigns the table straight to
    // interfaceTable.
    ULONG references = 1;
};

class ModuleFrameTest : public ::testing::Test {
protected:
    // These globals outlive a single test, so without the reset a test would see the events and
    // counts of the one before it.
    void SetUp() override
    {
        events.clear();
        creations = 0;
        fakeClassObject.references = 0;
    }
};

TEST_F(ModuleFrameTest, StaticObjectsAreReadyBeforeMain)
{
    ASSERT_NE(CurrentModule, nullptr);
    // The marker doubles as a state flag: it holds the record's size while the module is usable
    // and zero after termination, as later tests check.
    EXPECT_EQ(CurrentModule->sizeMarker, sizeof(ModuleStateRecord));
    EXPECT_NE(ServerRecord.sizeMarker, 0u);
    // The module code is linked into the test program, so the handle recorded at start-up is that
    // of the executable, which GetModuleHandleA(nullptr) returns.
    EXPECT_EQ(ServerRecord.typeLibraryModule, GetModuleHandleA(nullptr));
    EXPECT_EQ(ModuleBaseRecord.moduleHandle, GetModuleHandleA(nullptr));
    EXPECT_EQ(CurrentModule->objectMap, nullptr);
}

TEST_F(ModuleFrameTest, ConstructionPointsCurrentModuleAtTheNewModule)
{
    StandInModule scoped;
    EXPECT_EQ(CurrentModule, &scoped.module);
    EXPECT_EQ(scoped.module.GetModuleLockCount(), 0);
    EXPECT_EQ(scoped.module.cleanupList, nullptr);
    EXPECT_EQ(scoped.module.interfaceTable, nullptr);
    EXPECT_EQ(scoped.module.objectMap, nullptr);
}

TEST_F(ModuleFrameTest, LockCountIsExactAcrossThreads)
{
    StandInModule scoped;
    CComModule& module = scoped.module;
    constexpr int kThreads = 8;
    constexpr int kLocksPerThread = 20000;
    // 8 threads times 20000 calls gives 160000, the highest count the rising phase may reach.
    constexpr int kTotal = kThreads * kLocksPerThread;

    // Every increment of a rising count, and every decrement of a falling one, produces a value
    // no other call produces: a lost update shows as a repeated value.
    auto runPhase = [&](bool adding) {
        // Each thread fills its own inner vector, so collecting the results needs no lock that
        // could hide a race in the counter itself.
        std::vector<std::vector<LONG>> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                seen[t].reserve(kLocksPerThread);
                for (int i = 0; i < kLocksPerThread; ++i)
                    seen[t].push_back(adding ? module.AddModuleLock() : module.ReleaseModuleLock());
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        std::vector<int> hits(kTotal + 1, 0);
        for (const auto& values : seen) {
            for (LONG value : values) {
                // A fatal assertion here returns from the lambda only, and the test goes on to its
                // next statement. The range check also protects the indexing of hits just below.
                ASSERT_GE(value, 0);
                ASSERT_LE(value, kTotal);
                ++hits[value];
            }
        }
        // Both calls return the new count. Rising gives 1 to 160000 and falling gives 159999 down
        // to 0, so slot 0 is skipped in the first phase and slot 160000 in the second.
        for (int value = adding ? 1 : 0; value < (adding ? kTotal + 1 : kTotal); ++value)
            ASSERT_EQ(hits[value], 1) << "value " << value;
    };
    runPhase(true);
    EXPECT_EQ(module.GetModuleLockCount(), kTotal);
    runPhase(false);
    EXPECT_EQ(module.GetModuleLockCount(), 0);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&module, t] {
            for (int i = 0; i < kLocksPerThread; ++i) {
                // Half of each thread's 20000 rounds add one (two locks, one release) and half
                // take one away, so the sum is zero. Adding t puts neighbouring threads in
                // opposite steps. The count may dip below zero on the way, so only the final value
                // is checked.
                if ((i + t) % 2 == 0) {
                    module.AddModuleLock();
                    module.AddModuleLock();
                    module.ReleaseModuleLock();
                } else {
                    module.ReleaseModuleLock();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(module.GetModuleLockCount(), 0);
}

TEST_F(ModuleFrameTest, StopReleasesClassObjectsThenRunsCleanupsNewestFirstOnce)
{
    StandInModule scoped;
    CComModule& module = scoped.module;
    FakeObjectMap map;
    ASSERT_EQ(module.InitializeModule(map.rows, nullptr, nullptr), S_OK);
    EXPECT_EQ(module.objectMap, map.rows);

    ComRef<IUnknown> out;
    ASSERT_EQ(module.GetModuleClassObject(kFakeClass, IID_IUnknown, out.OutVoid()), S_OK);
    // Gives up the caller's reference. The one that remains belongs to the map row, which is why
    // the count is 1 two lines down.
    out.Close();
    ASSERT_EQ(map.rows[0].classObject, &fakeClassObject);
    ASSERT_EQ(fakeClassObject.references, 1u);

    EXPECT_EQ(AddCleanup(LogCleanup, const_cast<char*>("first")), S_OK);
    EXPECT_EQ(AddCleanup(LogCleanup, const_cast<char*>("second")), S_OK);
    EXPECT_EQ(AddCleanup(LogCleanup, const_cast<char*>("third")), S_OK);
    // Drops the "start" from initialisation and the "release class object" caused by out.Close(),
    // leaving only what termination itself does.
    events.erase(events.begin(), events.end());

    module.TerminateModule();
    // Class objects go first, then the stop callbacks, then the clean-ups in reverse order of
    // registration, so a late clean-up can still use what an earlier one will tear down.
    const std::vector<std::string> expected = {"release class object", "stop", "third", "second",
                                               "first"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(map.rows[0].classObject, nullptr);
    EXPECT_EQ(fakeClassObject.references, 0u);
    EXPECT_EQ(module.cleanupList, nullptr);
    EXPECT_EQ(module.sizeMarker, 0u);

    // Detach then destruction: the second run finds the module stopped.
    module.TerminateModuleCore();
    EXPECT_EQ(events, expected);
}

TEST_F(ModuleFrameTest, StartCallsEveryClassAndKeepsTheMap)
{
    StandInModule scoped;
    FakeObjectMap map;
    ASSERT_EQ(scoped.module.InitializeModule(map.rows, nullptr, nullptr), S_OK);
    // One "start" for two rows: the empty row that ends the map is not called.
    EXPECT_EQ(events, std::vector<std::string>{"start"});
    EXPECT_EQ(scoped.module.objectMap, map.rows);
}

TEST_F(ModuleFrameTest, SecondTerminationReleasesTheInterfaceTableOnce)
{
    // Declared outside the block so that it outlives the module, whose destructor runs termination
    // once more.
    CountingInterfaceTable table;
    {
        StandInModule scoped;
        CComModule& module = scoped.module;
        module.interfaceTable = &table;  // as if a first GetInterfaceTable had created it

        ComRef<IGlobalInterfaceTable> first;
        ComRef<IGlobalInterfaceTable> second;
        EXPECT_EQ(module.GetInterfaceTable(first.Out()), S_OK);
        EXPECT_EQ(module.GetInterfaceTable(second.Out()), S_OK);
        EXPECT_EQ(first.Get(), &table);
        EXPECT_EQ(second.Get(), &table);
        EXPECT_EQ(table.references, 3u);  // the module's own and one per call
        first.Close();
        second.Close();

        module.TerminateModuleCore();
        // The count went from 3 to 1 with the two Close calls, and termination takes the last one.
        // It is unsigned, so a further release would wrap to a huge number and fail the checks for
        // zero.
        EXPECT_EQ(table.references, 0u);
        EXPECT_EQ(module.interfaceTable, nullptr);
        module.TerminateModuleCore();
    }  // and the destructor's run
    EXPECT_EQ(table.references, 0u);
}

TEST_F(ModuleFrameTest, InterfaceTableIsCreatedOnceAndHandedOutPerCall)
{
    // Creating the real table needs COM on this thread. SUCCEEDED also accepts S_FALSE, which
    // means COM was already initialised and still has to be matched by a CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        // The block makes sure the module and both references are gone before CoUninitialize runs.
        StandInModule scoped;
        CComModule& module = scoped.module;
        EXPECT_EQ(module.GetInterfaceTable(nullptr), E_POINTER);

        ComRef<IGlobalInterfaceTable> first;
        ComRef<IGlobalInterfaceTable> second;
        ASSERT_EQ(module.GetInterfaceTable(first.Out()), S_OK);
        ASSERT_NE(first.Get(), nullptr);
        EXPECT_EQ(module.interfaceTable, first.Get());
        ASSERT_EQ(module.GetInterfaceTable(second.Out()), S_OK);
        EXPECT_EQ(second.Get(), first.Get());

        first.Close();
        second.Close();
        module.TerminateModuleCore();
        EXPECT_EQ(module.interfaceTable, nullptr);
    }
    CoUninitialize();
}

TEST_F(ModuleFrameTest, FailedInterfaceTableCreationLeavesTheOutputNull)
{
    // Without CoInitialize the creation fails; the module keeps no table and tries again later.
    StandInModule scoped;
    // Serves only as a non-null address, to show that the call overwrites the output. The pointer
    // made from it is never dereferenced.
    alignas(IGlobalInterfaceTable*) char marker = 0;
    auto* table = reinterpret_cast<IGlobalInterfaceTable*>(&marker);
    // Relies on this thread having no COM initialisation left over, so any test that calls
    // CoInitializeEx has to balance it.
    EXPECT_EQ(scoped.module.GetInterfaceTable(&table), CO_E_NOTINITIALIZED);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(scoped.module.interfaceTable, nullptr);
}

TEST_F(ModuleFrameTest, CleanupNeedsAModuleAndAUsableLock)
{
    {
        StandInModule scoped;
        // Simulates a program without a module. The StandInModule destructor restores the earlier
        // pointer, so this needs no undoing here.
        CurrentModule = nullptr;
        EXPECT_EQ(AddCleanup(LogCleanup, const_cast<char*>("lost")), E_INVALIDARG);
    }
    {
        // After the stop dataLock is deleted; a late clean-up is refused, not queued behind it.
        StandInModule scoped;
        scoped.module.TerminateModuleCore();
        EXPECT_EQ(AddCleanup(LogCleanup, const_cast<char*>("late")), E_OUTOFMEMORY);
        EXPECT_EQ(scoped.module.cleanupList, nullptr);
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(ModuleFrameTest, CleanupMayBeAddedWhileHoldingDataLock)
{
    StandInModule scoped;
    {
        // A critical section may be entered again by the thread that owns it, so AddCleanup can
        // take dataLock a second time. With a non-recursive lock this call would hang.
        ScopedLock held(&scoped.module.dataLock);
        EXPECT_EQ(AddCleanup(LogCleanup, const_cast<char*>("nested")), S_OK);
    }
    scoped.module.TerminateModuleCore();
    EXPECT_EQ(events, std::vector<std::string>{"nested"});
}

// Marks ServerRecord's creationLock as never initialised for one test.
struct ScopedUnusableCreationLock {
    // Read before the constructor body sets the marker to zero, so the destructor can bring back
    // the real value.
    UINT32 saved = ServerRecord.sizeMarker;
    ScopedUnusableCreationLock() { ServerRecord.sizeMarker = 0; }
    ~ScopedUnusableCreationLock() { ServerRecord.sizeMarker = saved; }
};

TEST_F(ModuleFrameTest, LookupNeverEntersACreationLockThatFailed)
{
    StandInModule scoped;
    FakeObjectMap map;
    scoped.module.InitializeModule(map.rows, nullptr, nullptr);
    // Comes after InitializeModule, so the start runs with the lock still marked usable. As the
    // last of the three objects it is destroyed first, and the marker is back before the module is
    // torn down.
    ScopedUnusableCreationLock unusable;
    void* out = nullptr;
    // The refusal has to come before any work: no output, no call to the creator and nothing
    // stored in the row.
    EXPECT_EQ(scoped.module.GetModuleClassObject(kFakeClass, IID_IUnknown, &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(creations, 0);
    EXPECT_EQ(map.rows[0].classObject, nullptr);
}

TEST_F(ModuleFrameTest, AlternateScriptSlotsFail)
{
    CComModule* module = CurrentModule;
    EXPECT_EQ(module->ApplyScriptResourceByIdAlt(102, TRUE, nullptr), E_FAIL);
    EXPECT_EQ(module->ApplyScriptResourceByIdAlt(102, FALSE, nullptr), E_FAIL);
    EXPECT_EQ(module->ApplyScriptResourceByNameAlt("REGISTRY", TRUE, nullptr), E_FAIL);
    EXPECT_EQ(module->ApplyScriptResourceByNameAlt(nullptr, FALSE, nullptr), E_FAIL);
}

TEST_F(ModuleFrameTest, AttachSetsTheLibraryIdAndDetachStopsTheModule)
{
    EXPECT_TRUE(IsEqualGUID(kLibraryIdAtLoad, kZeroGuid));
    const GUID saved = CModuleBase::libraryId;
    {
        StandInModule scoped;
        const HINSTANCE instance = GetModuleHandleA(nullptr);
        // DllMain works on CurrentModule, which is the scoped module here, so attaching and
        // detaching leave the program's own module alone.
        EXPECT_TRUE(DllMain(instance, DLL_PROCESS_ATTACH, nullptr));
        EXPECT_TRUE(IsEqualGUID(CModuleBase::libraryId, LIBID_NUVRALib));
        EXPECT_EQ(scoped.module.objectMap, ObjectMap);

        // Thread notifications change nothing.
        EXPECT_TRUE(DllMain(instance, DLL_THREAD_ATTACH, nullptr));
        EXPECT_TRUE(DllMain(instance, DLL_THREAD_DETACH, nullptr));
        EXPECT_NE(scoped.module.sizeMarker, 0u);

        EXPECT_TRUE(DllMain(instance, DLL_PROCESS_DETACH, nullptr));
        EXPECT_EQ(scoped.module.sizeMarker, 0u);
    }
    // The library id is static and would outlive the scoped module, carrying over into later
    // tests. The checks above are all non-fatal, so this line is reached even when one fails.
    CModuleBase::libraryId = saved;
}

TEST_F(ModuleFrameTest, StartWithoutLibraryIdKeepsTheOldOne)
{
    const GUID saved = CModuleBase::libraryId;
    StandInModule scoped;
    CModuleBase::libraryId = LIBID_NUVRALib;
    // With three null arguments there is neither a map to start nor a new library id, and the id
    // set just before has to survive.
    scoped.module.InitializeModule(nullptr, nullptr, nullptr);
    EXPECT_TRUE(IsEqualGUID(CModuleBase::libraryId, LIBID_NUVRALib));
    CModuleBase::libraryId = saved;
}

TEST_F(ModuleFrameTest, CanUnloadFollowsTheLockCount)
{
    StandInModule scoped;
    CComModule& module = scoped.module;
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // The lock calls return the new count. DllCanUnloadNow answers S_FALSE at 2 and at 1, and S_OK
    // again only at 0.
    EXPECT_EQ(module.AddModuleLock(), 1);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(module.AddModuleLock(), 2);
    EXPECT_EQ(module.ReleaseModuleLock(), 1);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(module.ReleaseModuleLock(), 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(ModuleFrameTest, UnknownClassIsNotAvailable)
{
    StandInModule scoped;
    FakeObjectMap map;
    scoped.module.InitializeModule(map.rows, nullptr, nullptr);
    const CLSID other = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    void* out = nullptr;
    EXPECT_EQ(DllGetClassObject(other, IID_IUnknown, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // The class is unknown here too, so E_POINTER shows that the missing output is reported ahead
    // of the missing class.
    EXPECT_EQ(DllGetClassObject(other, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(creations, 0);
}

// A row without a class-object creator serves nothing: the lookup passes over it to a later row
// of the same class, or finds no class at all.
TEST_F(ModuleFrameTest, RowsWithoutACreatorAreSkipped)
{
    struct Case {
        const char* name;
        bool creatorInSecondRow;
        HRESULT expected;
    };
    const Case cases[] = {
        {"a later row of the class", true, S_OK},
        {"no other row", false, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        creations = 0;
        for (bool throughEntry : {false, true}) {
            SCOPED_TRACE(throughEntry ? "DllGetClassObject" : "GetModuleClassObject");
            StandInModule scoped;
            // The first row never has a creator; the case decides whether the second has one. Both
            // name the same class, so a lookup that stopped at the first match would fail the
            // first case.
            ObjectMapEntry rows[3] = {
                {&kFakeClass, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                 FakeStartStop},
                {&kFakeClass, nullptr, row.creatorInSecondRow ? CreateFakeClassObject : nullptr,
                 nullptr, nullptr, 0, nullptr, nullptr, FakeStartStop},
                {},
            };
            scoped.module.InitializeModule(rows, nullptr, nullptr);
            void* out = nullptr;
            const HRESULT hr =
                throughEntry ? DllGetClassObject(kFakeClass, IID_IUnknown, &out)
                             : scoped.module.GetModuleClassObject(kFakeClass, IID_IUnknown, &out);
            EXPECT_EQ(hr, row.expected);
            EXPECT_EQ(out, row.expected == S_OK ? static_cast<void*>(&fakeClassObject) : nullptr);
            EXPECT_EQ(rows[0].classObject, nullptr);
            if (out != nullptr)
                static_cast<IUnknown*>(out)->Release();
            // Lets the module release its class object while rows still exists. The array is
            // declared after scoped, so it is destroyed before the module is.
            scoped.module.TerminateModule();
        }
        // Each case runs once per route with a fresh module and fresh rows, so a working creator
        // is called twice in total.
        EXPECT_EQ(creations, row.creatorInSecondRow ? 2 : 0);
    }
}

TEST(CriticalSectionHelpers, SafeSectionDeletesOnlyWhatItInitialised)
{
    SafeCriticalSection section;
    EXPECT_FALSE(section.IsInitialized());
    section.Terminate();  // never initialised: nothing to delete
    ASSERT_EQ(section.Initialize(), S_OK);
    EXPECT_TRUE(section.IsInitialized());
    section.Terminate();
    EXPECT_FALSE(section.IsInitialized());
    section.Terminate();
}

// Has to ask from another thread, because the owner of a critical section can always enter it
// again. The new thread leaves the section itself, as only the owner may, and join finishes before
// entered is read.
bool OtherThreadCanEnter(CRITICAL_SECTION* section)
{
    bool entered = false;
    std::thread other([&] {
        entered = TryEnterCriticalSection(section) != FALSE;
        if (entered)
            LeaveCriticalSection(section);
    });
    other.join();
    return entered;
}

TEST(CriticalSectionHelpers, ScopedLockHoldsUntilLeftOnceOrDestroyed)
{
    SafeCriticalSection section;
    ASSERT_EQ(section.Initialize(), S_OK);
    {
        ScopedLock lock(section.Get());
        EXPECT_FALSE(OtherThreadCanEnter(section.Get()));
        {
            // Raises the owner's entry count from 1 to 2, and the end of the block brings it back
            // to 1, so the section is still held afterwards.
            ScopedLock again(section.Get());  // the owner enters a second time
        }
        EXPECT_FALSE(OtherThreadCanEnter(section.Get()));
        lock.Leave();
        EXPECT_TRUE(OtherThreadCanEnter(section.Get()));
        lock.Leave();  // a second leave must not unbalance the section
        // Enters afresh after the two Leave calls. When the block ends, outer leaves first, and
        // then lock's destructor must do nothing because it has already left.
        ScopedLock outer(section.Get());
        EXPECT_FALSE(OtherThreadCanEnter(section.Get()));
    }  // destruction leaves
    EXPECT_TRUE(OtherThreadCanEnter(section.Get()));
}

}  // namespace
