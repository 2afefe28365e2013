// The owners of the tree, each on its own: what each gives back, when, and how often.
#include "common/loaded_dll.h"
#include "common/wide_text.h"
#include "dispatch_counting_type_info.h"
#include "interface/identifiers.h"
#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "module/loaded_library.h"
#include "module/scoped_bstr.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// An object that counts its references and never goes away, so that a test can read the count
// after the owner has given back more than it held.
class CountedObject : public IUnknown {
public:
    // Signed, so one release too many reads as -1 instead of wrapping to a huge value.
    LONG references = 1;  // the test's own

    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        // Refuses every identifier, IUnknown included, so a query can never change the count.
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++references); }
    // Nothing is deleted at zero: the tests keep these objects on their stacks. The plain
    // increment and decrement suit one thread only.
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--references); }
};

TEST(ComRefOwnership, EachHeldReferenceIsReleasedExactlyOnce)
{
    CountedObject first;
    CountedObject second;
    {
        ComRef<IUnknown> held;
        // Attach is expected to take over the test's own reference without adding one, so first
        // stays at 1 through every move below and reaches 0 only when the block ends.
        held.Attach(&first);
        ComRef<IUnknown> moved(std::move(held));
        EXPECT_EQ(held.Get(), nullptr);
        EXPECT_EQ(moved.Get(), &first);

        ComRef<IUnknown> target;
        target.Attach(&second);
        target = std::move(moved);  // gives back second, takes over first
        EXPECT_EQ(second.references, 0);
        EXPECT_EQ(target.Get(), &first);
        EXPECT_EQ(moved.Get(), nullptr);

        ComRef<IUnknown>& same = target;
        // A move onto itself, made through an alias. An assignment that released its old pointer
        // before checking for this would leave first at 0 and target empty.
        target = std::move(same);
        EXPECT_EQ(target.Get(), &first);
        EXPECT_EQ(first.references, 1);
    }
    EXPECT_EQ(first.references, 0);  // released once, when the last owner went
}

TEST(ComRefOwnership, OutAndAttachGiveBackTheOldReferenceAndDetachKeepsIt)
{
    CountedObject first;
    CountedObject second;
    ComRef<IUnknown> ref;
    ref.Attach(&first);
    // Out has to empty the owner before lending its pointer's address, because a callee overwrites
    // the slot without releasing what was there.
    IUnknown** const slot = ref.Out();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(first.references, 0);

    *slot = &first;
    // Set by hand, as the slot was filled without AddRef: this is the one reference a real callee
    // would have handed over with the pointer.
    first.references = 1;
    ref.Attach(&second);
    EXPECT_EQ(first.references, 0);
    EXPECT_EQ(ref.Detach(), &second);
    EXPECT_EQ(ref.Get(), nullptr);
    ref.Reset();
    ref.Reset();
    EXPECT_EQ(second.references, 1);  // Detach handed it on; nothing released it
}

TEST(ScopedBstrOwnership, OutDropsTheOldTextAndDetachHandsItOn)
{
    ScopedBstr text(L"first");
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text.Length(), 5u);
    BSTR* const slot = text.Out();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(text.Length(), 0u);

    *slot = SysAllocString(L"second");
    const BSTR second = text.Get();
    EXPECT_EQ(text.Detach(), second);
    EXPECT_EQ(text.Get(), nullptr);
    text.Reset();
    // The length is read from the string itself, so it holds only if neither Detach nor the Reset
    // after it freed the text.
    EXPECT_EQ(SysStringLen(second), 6u);  // still the caller's, whole
    SysFreeString(second);
}

class LentBlockOwnership : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComRef<ITypeLib> library;
        ASSERT_EQ(LoadTypeLib(Widen(LoadedDll::DefaultPath()).c_str(), library.Out()), S_OK);
        ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IQelAutoUpdate, real.Out()), S_OK);
        counting = new CountingTypeInfo(real.Get());
    }
    // Runs even when an assertion in SetUp failed; counting is then still null and delete does
    // nothing. The wrapper goes here, before the member real is released.
    void TearDown() override { delete counting; }

    ComRef<ITypeInfo> real;
    CountingTypeInfo* counting = nullptr;
};

TEST_F(LentBlockOwnership, EachBlockIsGivenBackOnceAndAFailedLoanNever)
{
    {
        ScopedTypeAttr attributes(counting);
        ASSERT_EQ(attributes.result, S_OK);
        EXPECT_TRUE(IsEqualGUID(attributes->guid, IID_IQelAutoUpdate));
        ScopedFuncDesc function(counting, 0u);
        ASSERT_EQ(function.result, S_OK);
        EXPECT_EQ(counting->openTypeAttrs, 1);
        // Both loans are open at once here; leaving the block ends them in reverse order, the
        // function's first.
        EXPECT_EQ(counting->openFuncDescs, 1);
    }
    EXPECT_EQ(counting->openTypeAttrs, 0);
    EXPECT_EQ(counting->openFuncDescs, 0);

    counting->typeAttrFailure = E_OUTOFMEMORY;
    {
        ScopedTypeAttr refused(counting);
        EXPECT_EQ(refused.result, E_OUTOFMEMORY);
        // Called by name to read the bare pointer; the arrow form would dereference null.
        EXPECT_EQ(refused.operator->(), nullptr);
    }
    EXPECT_EQ(counting->openTypeAttrs, 0);
}

TEST(LoadedLibraryOwnership, TheModuleStaysLoadedForTheOwnersScopeOnly)
{
    const std::string path = LoadedDll::ProgramFolder() + "minimal_c.dll";
    // The module must not be loaded beforehand, or the last check for its absence would fail
    // however well the owners behave.
    ASSERT_EQ(GetModuleHandleA("minimal_c.dll"), nullptr);
    {
        const LoadedLibrary library(path.c_str());
        ASSERT_TRUE(library.IsLoaded());
        EXPECT_EQ(library.Handle(), GetModuleHandleA("minimal_c.dll"));
        // Loading the same file again yields the same handle and raises the module's load count to
        // 2, so both owners must free it before it leaves the process.
        const LoadedLibrary wide(Widen(path).c_str());
        EXPECT_EQ(wide.Handle(), library.Handle());
    }
    EXPECT_EQ(GetModuleHandleA("minimal_c.dll"), nullptr);

    const LoadedLibrary missing((LoadedDll::ProgramFolder() + "absent.dll").c_str());
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.Handle(), nullptr);
}

}  // namespace
