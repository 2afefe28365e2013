// The class factory inside the module: the one module lock it holds for its clients,
// LockServer, the aggregation rule, and its creation and tear-down.
#include "allocation_hooks.h"
#include "module/com_ref.h"
#include "module/module.h"
#include "outer_object.h"
#include "update_control/class_factory.h"
#include "update_control/com_object_cached.h"
#include "update_control/qel_auto_update.h"

#include <gtest/gtest.h>

namespace {

// Checks CComClassFactory from within the module by comparing the module lock count with a value
// sampled when the test starts. A factory comes from MakeCachedFactory with the single reference
// that a module row would hold, which takes no lock; the tests then add and drop client
// references, lock the server, or ask for instances. A recording creator shows which requests get
// through, AllocationHooks makes allocations fail and counts them, and a probe destructor captures
// the state at tear-down. Results of the probes pass through globals.
LONG ModuleLocks()
{
    return CurrentModule->GetModuleLockCount();
}

// The module row's reference: the factory as class-object lookup caches it.
ComRef<IClassFactory> MakeCachedFactory(
    InstanceCreator creator = &CQelAutoUpdate::CreateInstance)
{
    ComRef<IClassFactory> factory;
    // Asks for IUnknown but stores the pointer as IClassFactory. That holds only because the
    // factory's IUnknown is the same pointer, which the first test checks.
    EXPECT_EQ(CComClassFactory::CreateClassObject(creator, IID_IUnknown, factory.OutVoid()), S_OK);
    return factory;
}

struct CreatorCall {
    int calls = 0;
    IUnknown* outer = nullptr;
    const IID* riid = nullptr;
    void** out = nullptr;
};
CreatorCall lastCreatorCall;
// A failure code picked to be recognizable: seeing it come out of CreateInstance shows that the
// creator's answer was passed on unchanged.
constexpr HRESULT kCreatorResult = static_cast<HRESULT>(0x8004CAFE);

// Deliberately leaves *out alone, so a null found there afterwards was written by the factory.
HRESULT WINAPI RecordingCreator(IUnknown* outer, REFIID riid, void** out)
{
    ++lastCreatorCall.calls;
    lastCreatorCall.outer = outer;
    // Keeps the address of the caller's identifier, which is good only as long as that identifier
    // lives.
    lastCreatorCall.riid = &riid;
    lastCreatorCall.out = out;
    return kCreatorResult;
}

// Copies of the factory's state, because the object itself is gone by the time the test can look.
struct TearDownView {
    LONG referenceCount = 0;
    bool objectLockInitialized = false;
    int frees = 0;
};
TearDownView seenAtTearDown;

// Its destructor runs after that of the CComObjectCached wrapped round it and before that of
// CComClassFactory, so it sees the count as the wrapper left it and the base still intact.
class ProbedFactory : public CComClassFactory {
protected:
    ~ProbedFactory()
    {
        seenAtTearDown.referenceCount = referenceCount;
        seenAtTearDown.objectLockInitialized = IsObjectLockInitialized();
        seenAtTearDown.frees = AllocationHooks::frees;
    }
};

TEST(ClassFactory, HoldsOneModuleLockWhileClientsHoldIt)
{
    const LONG before = ModuleLocks();
    ComRef<IClassFactory> factory = MakeCachedFactory();
    ASSERT_NE(factory.Get(), nullptr);
    EXPECT_EQ(ModuleLocks(), before);  // the row's reference keeps nothing loaded

    struct Step { ULONG (*call)(IClassFactory*); ULONG count; LONG locks; };
    const Step steps[] = {
        {[](IClassFactory* f) { return f->AddRef(); }, 2, 1},
        {[](IClassFactory* f) { return f->AddRef(); }, 3, 1},
        {[](IClassFactory* f) { return f->Release(); }, 2, 1},
        {[](IClassFactory* f) { return f->Release(); }, 1, 0},
        {[](IClassFactory* f) { return f->AddRef(); }, 2, 1},
        {[](IClassFactory* f) { return f->Release(); }, 1, 0},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].call(factory.Get()), steps[i].count);
        EXPECT_EQ(ModuleLocks(), before + steps[i].locks);
    }

    ComRef<IUnknown> asUnknown;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, asUnknown.OutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(asUnknown.Get()), static_cast<void*>(factory.Get()));
    EXPECT_EQ(ModuleLocks(), before + 1);
    asUnknown.Close();
    EXPECT_EQ(ModuleLocks(), before);
    EXPECT_EQ(factory.Detach()->Release(), 0u);
    EXPECT_EQ(ModuleLocks(), before);
}

TEST(ClassFactory, LockServerCountsEveryCall)
{
    const LONG before = ModuleLocks();
    ComRef<IClassFactory> factory = MakeCachedFactory();
    ASSERT_NE(factory.Get(), nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    // Two locks less one leaves one: unlike client references, which share one lock, each
    // LockServer call counts.
    EXPECT_EQ(ModuleLocks(), before + 1);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(ModuleLocks(), before);
    EXPECT_EQ(factory.Detach()->Release(), 0u);
}

TEST(ClassFactory, AnswersOnlyIUnknownAndIClassFactory)
{
    ComRef<IClassFactory> factory = MakeCachedFactory();
    ASSERT_NE(factory.Get(), nullptr);
    ComRef<IClassFactory> asFactory;
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, asFactory.OutVoid()), S_OK);
    EXPECT_EQ(asFactory.Get(), factory.Get());
    asFactory.Close();
    for (REFIID riid : {IID_IQelAutoUpdate, IID_IDispatch, IID_IClassFactory2}) {
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(factory->QueryInterface(riid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(factory.Detach()->Release(), 0u);
}

TEST(ClassFactory, CreateInstancePassesOnlyAdmittedRequestsToTheCreator)
{
    ComRef<IClassFactory> factory = MakeCachedFactory(&RecordingCreator);
    ASSERT_NE(factory.Get(), nullptr);
    OuterObject outer;
    lastCreatorCall = {};

    // With an outer object only IUnknown may be asked for. These calls and the null out-pointer
    // are turned away before the creator runs, hence the zero calls below.
    for (REFIID riid : {IID_IQelAutoUpdate, IID_IDispatch, IID_IClassFactory}) {
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(factory->CreateInstance(&outer, riid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(lastCreatorCall.calls, 0);

    struct Case { IUnknown* outer; const IID* riid; };
    // The factory does not judge the interface when there is no outer object: even IClassFactory,
    // which the created object lacks, is left for the creator to refuse.
    const Case cases[] = {{nullptr, &IID_IQelAutoUpdate}, {nullptr, &IID_IClassFactory},
                          {&outer, &IID_IUnknown}};
    for (const Case& row : cases) {
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(factory->CreateInstance(row.outer, *row.riid, &out), kCreatorResult);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(lastCreatorCall.outer, row.outer);
        EXPECT_TRUE(IsEqualGUID(*lastCreatorCall.riid, *row.riid));
        // The creator is given the caller's own out-pointer, not a local that is copied
        // afterwards.
        EXPECT_EQ(lastCreatorCall.out, &out);
    }
    EXPECT_EQ(lastCreatorCall.calls, 3);
    EXPECT_EQ(outer.count, 1u);
    EXPECT_EQ(factory.Detach()->Release(), 0u);
}

TEST(ClassFactory, CreatorUndoesWhatItCannotHandOut)
{
    AllocationHooks hooks;
    const LONG before = ModuleLocks();
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CComClassFactory::CreateClassObject(&CQelAutoUpdate::CreateInstance,
                                                  IID_IQelAutoUpdate, &out),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The factory was built, refused the interface and was destroyed again: one allocation, one
    // free.
    EXPECT_EQ(AllocationHooks::allocations, 1);
    EXPECT_EQ(AllocationHooks::frees, 1);
    EXPECT_EQ(CComClassFactory::CreateClassObject(&CQelAutoUpdate::CreateInstance,
                                                  IID_IUnknown, nullptr),
              E_POINTER);
    // Still 1, so a null out-pointer is refused before anything is allocated.
    EXPECT_EQ(AllocationHooks::allocations, 1);

    const AllocationFailure failures[] = {AllocationFailure::kNullResult,
                                          AllocationFailure::kThrowsBadAlloc,
                                          AllocationFailure::kThrowsModuleException};
    // A null result and both kinds of exception come out as the same HRESULT; no exception leaves
    // the creator.
    for (AllocationFailure failure : failures) {
        SCOPED_TRACE(static_cast<int>(failure));
        AllocationHooks::failure = failure;
        out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(CComClassFactory::CreateClassObject(&CQelAutoUpdate::CreateInstance,
                                                      IID_IClassFactory, &out),
                  E_OUTOFMEMORY);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(AllocationHooks::allocations, 1);
    EXPECT_EQ(ModuleLocks(), before);
}

TEST(ClassFactory, TearDownMarksTheCountBeforeDeletingItsLock)
{
    AllocationHooks hooks;
    const LONG before = ModuleLocks();
    // Built without CreateClassObject, so the test has to initialize the object lock itself. The
    // count starts at 0, the single AddRef brings it to 1, and no module lock is taken.
    auto* factory = new CComObjectCached<ProbedFactory>;
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->InitializeObjectLock(), S_OK);
    EXPECT_EQ(factory->AddRef(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
    // A count far below zero keeps an AddRef and Release made during destruction from reaching 0
    // again and deleting the object twice.
    EXPECT_EQ(seenAtTearDown.referenceCount, -1073741823);
    // The lock belongs to the base part, which is destroyed after the probe, so it must still be
    // usable here.
    EXPECT_TRUE(seenAtTearDown.objectLockInitialized);
    EXPECT_EQ(seenAtTearDown.frees, 0);
    EXPECT_EQ(AllocationHooks::frees, 1);
    EXPECT_EQ(ModuleLocks(), before);
}

}  // namespace
