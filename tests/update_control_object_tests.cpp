// Update control objects inside the module: the module lock each one holds, the order of their
// tear-down, and creations whose allocation fails.
#include "allocation_hooks.h"
#include "module/com_ref.h"
#include "module/module.h"
#include "outer_object.h"
#include "update_control/com_agg_object.h"
#include "update_control/com_object.h"
#include "update_control/qel_auto_update.h"

#include <gtest/gtest.h>

namespace {

LONG ModuleLocks()
{
    return CurrentModule->GetModuleLockCount();
}

// What the class saw of its wrapper when its own destructor ran, which is after the wrapper's.
struct TearDownView {
    LONG referenceCount = 0;
    LONG moduleLocks = 0;
    int frees = 0;
};
TearDownView seenAtTearDown;

void NoteTearDown(LONG referenceCount)
{
    seenAtTearDown.referenceCount = referenceCount;
    seenAtTearDown.moduleLocks = ModuleLocks();
    seenAtTearDown.frees = AllocationHooks::frees;
}

class ProbedUpdate : public CQelAutoUpdate {
protected:
    ~ProbedUpdate() { NoteTearDown(referenceCount); }
};

// Inside an aggregate the class is the contained part, and the count that the tear-down marks
// is the aggregate's own, the field just before the contained part (padded to a pointer's width
// on x86-64).
class ProbedContainedUpdate : public CQelAutoUpdate {
protected:
    ~ProbedContainedUpdate()
    {
        NoteTearDown(
            *reinterpret_cast<const LONG*>(reinterpret_cast<const char*>(this) - sizeof(void*)));
    }
};

TEST(UpdateControlObject, PlainObjectHoldsOneModuleLockUntilItsLastRelease)
{
    const LONG before = ModuleLocks();
    ComRef<IUnknown> object;
    ASSERT_EQ(CQelAutoUpdate::CreateInstance(nullptr, IID_IUnknown, object.OutVoid()), S_OK);
    EXPECT_EQ(ModuleLocks(), before + 1);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(ModuleLocks(), before + 1);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(ModuleLocks(), before + 1);
    EXPECT_EQ(object.Detach()->Release(), 0u);
    EXPECT_EQ(ModuleLocks(), before);
}

TEST(UpdateControlObject, PlainAndAggregatedObjectsHoldOneLockEach)
{
    const LONG before = ModuleLocks();
    OuterObject outer;
    ComRef<IUnknown> plain;
    ComRef<IUnknown> inner;
    ASSERT_EQ(CQelAutoUpdate::CreateInstance(nullptr, IID_IQelAutoUpdate, plain.OutVoid()), S_OK);
    ASSERT_EQ(CQelAutoUpdate::CreateInstance(&outer, IID_IUnknown, inner.OutVoid()), S_OK);
    EXPECT_EQ(ModuleLocks(), before + 2);
    outer.inner = inner.Get();

    // References through the contained part count at the outer object, not the module.
    ComRef<IUnknown> contained;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IQelAutoUpdate, contained.OutVoid()), S_OK);
    EXPECT_EQ(ModuleLocks(), before + 2);
    contained.Close();

    EXPECT_EQ(plain.Detach()->Release(), 0u);
    EXPECT_EQ(ModuleLocks(), before + 1);
    EXPECT_EQ(inner.Detach()->Release(), 0u);
    EXPECT_EQ(ModuleLocks(), before);
    EXPECT_EQ(outer.count, 1u);
}

TEST(UpdateControlObject, CreatorUndoesAnObjectItCannotHandOut)
{
    AllocationHooks hooks;
    const LONG before = ModuleLocks();
    OuterObject outer;
    struct Case { const char* name; IUnknown* outer; const IID* riid; };
    const Case cases[] = {
        {"plain, IClassFactory", nullptr, &IID_IClassFactory},
        {"plain, IPersist", nullptr, &IID_IPersist},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(CQelAutoUpdate::CreateInstance(row.outer, *row.riid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(ModuleLocks(), before);
        EXPECT_EQ(AllocationHooks::frees, AllocationHooks::allocations);
    }
    EXPECT_EQ(CQelAutoUpdate::CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(CQelAutoUpdate::CreateInstance(&outer, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(AllocationHooks::allocations, 2);
    EXPECT_EQ(outer.count, 1u);
}

// An inner object must hand its non-delegating IUnknown to the outer object first: a reference
// to any other interface would count at the outer object, and the inner object, holding its
// module lock, would never be freed. The creator refuses as the class factory does.
TEST(UpdateControlObject, AggregatingCreatorRefusesEveryInterfaceButIUnknown)
{
    AllocationHooks hooks;
    const LONG before = ModuleLocks();
    OuterObject outer;
    struct Case { const char* name; const IID* riid; };
    const Case cases[] = {
        {"IQelAutoUpdate", &IID_IQelAutoUpdate},
        {"IDispatch", &IID_IDispatch},
        {"IClassFactory", &IID_IClassFactory},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(CQelAutoUpdate::CreateInstance(&outer, *row.riid, &out),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(ModuleLocks(), before);
        EXPECT_EQ(outer.count, 1u);
    }
    EXPECT_EQ(AllocationHooks::allocations, 0);
    EXPECT_EQ(CQelAutoUpdate::CreateInstance(&outer, IID_IDispatch, nullptr), E_POINTER);
}

TEST(UpdateControlObject, FailedAllocationMakesNothing)
{
    AllocationHooks hooks;
    const LONG before = ModuleLocks();
    OuterObject outer;
    const AllocationFailure failures[] = {AllocationFailure::kNullResult,
                                          AllocationFailure::kThrowsBadAlloc,
                                          AllocationFailure::kThrowsModuleException};
    for (AllocationFailure failure : failures) {
        AllocationHooks::failure = failure;
        for (IUnknown* outerOrNull : {static_cast<IUnknown*>(nullptr),
                                      static_cast<IUnknown*>(&outer)}) {
            SCOPED_TRACE(static_cast<int>(failure));
            SCOPED_TRACE(outerOrNull == nullptr ? "plain" : "aggregated");
            void* out = reinterpret_cast<void*>(0x1234);
            EXPECT_EQ(CQelAutoUpdate::CreateInstance(outerOrNull, IID_IUnknown, &out),
                      E_OUTOFMEMORY);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(ModuleLocks(), before);
        }
    }
    EXPECT_EQ(AllocationHooks::allocations, 0);
    EXPECT_EQ(AllocationHooks::frees, 0);
    EXPECT_EQ(outer.count, 1u);
}

TEST(UpdateControlObject, TearDownMarksTheCountAndGivesBackTheLockBeforeFreeing)
{
    AllocationHooks hooks;
    const LONG before = ModuleLocks();
    ComRef<IUnknown> object;
    ASSERT_EQ(CComObject<ProbedUpdate>::CreateObject(IID_IUnknown, object.OutVoid()), S_OK);
    EXPECT_EQ(object.Detach()->Release(), 0u);
    EXPECT_EQ(seenAtTearDown.referenceCount, -1073741823);
    EXPECT_EQ(seenAtTearDown.moduleLocks, before);
    EXPECT_EQ(seenAtTearDown.frees, 0);
    EXPECT_EQ(AllocationHooks::frees, 1);
}

TEST(UpdateControlObject, AggregateTearDownMarksItsCountAndGivesBackTheLockBeforeFreeing)
{
    AllocationHooks hooks;
    const LONG before = ModuleLocks();
    OuterObject outer;
    ComRef<IUnknown> inner;
    ASSERT_EQ(CComAggObject<ProbedContainedUpdate>::CreateObject(&outer, IID_IUnknown,
                                                                 inner.OutVoid()),
              S_OK);
    EXPECT_EQ(ModuleLocks(), before + 1);
    EXPECT_EQ(inner.Detach()->Release(), 0u);
    EXPECT_EQ(seenAtTearDown.referenceCount, -1073741823);
    EXPECT_EQ(seenAtTearDown.moduleLocks, before);
    EXPECT_EQ(seenAtTearDown.frees, 0);
    EXPECT_EQ(AllocationHooks::frees, 1);
    EXPECT_EQ(outer.count, 1u);  // no reference to the outer object was held, none given back
}

}  // namespace
