// The shared type information holder behind IDispatchImpl, reached with a stand-in type
// information so that a test sees which answers come from the name cache.
#include "allocation_hooks.h"
#include "dispatch_counting_type_info.h"
#include "dispatch_test_fixtures.h"

#include "module/scoped_bstr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks when the shared holder answers a name from its cache and when it asks the type
// information. A test usually places the counting object in the holder with Hold, then calls
// BuildNameCache directly or goes through the object's IDispatch, and compares the outcome with
// the counters or with the real type information's own answer. The holder outlives each test, so
// SetUp demands an empty one, and TearDown empties it before checking that references, attributes
// and descriptions were all given back.
class HolderWithCountingTypeInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(holder.typeInfo.load(), nullptr);
        ASSERT_EQ(holder.nameCache.load(), nullptr);
        ComRef<ITypeLib> library;
        // Loading by path reads the library from the DLL's file, so these tests need no
        // registration.
        ASSERT_EQ(LoadTypeLib(Widen(LoadedDll::DefaultPath()).c_str(), library.Out()), S_OK);
        ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IQelAutoUpdate, real.Out()), S_OK);
        // Kept as a raw pointer because its Release never deletes; TearDown does that after
        // reading the counters.
        counting = new CountingTypeInfo(real.Get());
    }

    void TearDown() override
    {
        // Must run before the checks below, as it gives back the reference that Hold took.
        CComTypeInfoHolder::Cleanup(&holder);
        EXPECT_EQ(holder.typeInfo.load(), nullptr);
        EXPECT_EQ(holder.nameCache.load(), nullptr);
        // The 1 left is the creator's own; 2 would mean that the holder still keeps one.
        EXPECT_EQ(counting->references, 1) << "the holder's reference was not given back";
        EXPECT_EQ(counting->openTypeAttrs, 0);
        EXPECT_EQ(counting->openFuncDescs, 0);
        delete counting;
    }

    // The state a load leaves: the type information held with one reference, no cache yet.
    void Hold()
    {
        // The holder owns a reference that Cleanup releases. Without this call the count would end
        // at 0 instead of 1.
        counting->AddRef();
        holder.typeInfo.store(counting);
    }

    int CachedIndexOf(const wchar_t* name) const
    {
        const NameCacheEntry* entries = holder.nameCache.load();
        // The pointer is tested as well as the count, since nameCount can keep its old value when
        // the cache is gone. This search runs from the front, unlike the holder's own, and gives
        // -1 when nothing matches.
        for (INT32 index = 0; entries != nullptr && index < holder.nameCount; ++index) {
            if (entries[index].name != nullptr && std::wstring(entries[index].name) == name)
                return index;
        }
        return -1;
    }

    CComTypeInfoHolder& holder = SharedHolder();
    ComRef<ITypeInfo> real;
    CountingTypeInfo* counting = nullptr;
    PlainUpdate object;
};

TEST_F(HolderWithCountingTypeInfo, CacheHoldsEveryFunctionInIndexOrder)
{
    Hold();
    ASSERT_EQ(holder.BuildNameCache(counting), S_OK);
    // Expected values come from the real type information, so the comparison does not depend on
    // the counting object or change its counters.
    ScopedTypeAttr attr(real.Get());
    ASSERT_EQ(attr.result, S_OK);
    ASSERT_NE(holder.nameCache.load(), nullptr);
    ASSERT_EQ(holder.nameCount, attr->cFuncs);
    for (INT32 index = 0; index < holder.nameCount; ++index) {
        SCOPED_TRACE(index);
        const NameCacheEntry& entry = holder.nameCache.load()[index];
        ScopedFuncDesc desc(real.Get(), static_cast<UINT>(index));
        ASSERT_EQ(desc.result, S_OK);
        ScopedBstr name;
        ASSERT_EQ(real->GetDocumentation(desc->memid, name.Out(), nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(BstrText(entry.name), BstrText(name.Get()));
        // The length is in characters without the terminator: ExecUpdate gives 10.
        EXPECT_EQ(entry.length, static_cast<INT32>(BstrText(name.Get()).size()));
        EXPECT_EQ(entry.dispid, desc->memid);
    }
    // Both methods are looked up by name too, because an index by index match would not show that
    // they are present.
    EXPECT_GE(CachedIndexOf(L"SetForceUpdateFlag"), 0);
    EXPECT_GE(CachedIndexOf(L"ExecUpdate"), 0);
}

TEST_F(HolderWithCountingTypeInfo, CacheAnswersOneExactNameWithoutTheTypeInformation)
{
    Hold();
    struct NameCase { const wchar_t* name; DISPID id; };
    const NameCase kNames[] = {{L"ExecUpdate", 2}, {L"SetForceUpdateFlag", 1}};
    for (const NameCase& row : kNames) {
        SCOPED_TRACE(testing::Message() << row.id);
        DISPID id = 0;
        EXPECT_EQ(IdOfName(&object, row.name, &id), S_OK);
        EXPECT_EQ(id, row.id);
    }
    EXPECT_NE(holder.nameCache.load(), nullptr) << "the first call builds the cache";
    // Both answers are right and nothing was forwarded, so they can only have come from the cache.
    EXPECT_EQ(counting->idsOfNamesCalls, 0);
}

TEST_F(HolderWithCountingTypeInfo, OtherRequestsGetTheTypeInformationsAnswer)
{
    Hold();
    ASSERT_EQ(holder.BuildNameCache(counting), S_OK);
    struct RequestCase { std::vector<const wchar_t*> names; };
    // Near misses for an exact comparison: other letter case, one character too few, one too many,
    // an unknown name. The last two rows ask for two names at once, which the cache leaves to the
    // type information even when it holds both.
    const RequestCase kRequests[] = {
        {{L"execupdate"}},
        {{L"EXECUPDATE"}},
        {{L"ExecUpdat"}},
        {{L"ExecUpdateX"}},
        {{L"NoSuchMethod"}},
        {{L"ExecUpdate", L"SetForceUpdateFlag"}},
        {{L"SetForceUpdateFlag", L"ExecUpdate"}},
    };
    for (const RequestCase& request : kRequests) {
        SCOPED_TRACE(testing::Message() << request.names[0] << " + "
                                        << request.names.size() - 1 << " more");
        const UINT count = static_cast<UINT>(request.names.size());
        std::vector<LPOLESTR> names;
        for (const wchar_t* name : request.names)
            names.push_back(const_cast<LPOLESTR>(name));
        // Both arrays start with the same marker, so an element that neither call writes still
        // compares equal.
        std::vector<DISPID> expected(count, 0x5555);
        const HRESULT expectedResult = real->GetIDsOfNames(names.data(), count, expected.data());

        const int callsBefore = counting->idsOfNamesCalls;
        std::vector<DISPID> ids(count, 0x5555);
        EXPECT_EQ(object.GetIDsOfNames(IID_NULL, names.data(), count, 0, ids.data()),
                  expectedResult);
        EXPECT_EQ(ids, expected);
        // Exactly one more forwarded call: the cache did not answer, and the request was not sent
        // twice.
        EXPECT_EQ(counting->idsOfNamesCalls, callsBefore + 1);
    }
}

TEST_F(HolderWithCountingTypeInfo, CacheIsSearchedFromItsLastEntry)
{
    Hold();
    ASSERT_EQ(holder.BuildNameCache(counting), S_OK);
    const int execIndex = CachedIndexOf(L"ExecUpdate");
    ASSERT_GT(execIndex, 0);
    // An earlier entry with the same name and another identifier loses to the later one.
    NameCacheEntry& first = holder.nameCache.load()[0];
    const NameCacheEntry saved = first;
    const ScopedBstr earlierName(L"ExecUpdate");
    first = {earlierName.Get(), 10, 55};
    DISPID id = 0;
    EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), S_OK);
    EXPECT_EQ(id, 2);
    first = saved;
}

TEST_F(HolderWithCountingTypeInfo, RiidIsNotExamined)
{
    Hold();
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"ExecUpdate")};
    DISPID id = 0;
    // IDispatch reserves this argument and callers pass IID_NULL; another value changes nothing
    // here.
    EXPECT_EQ(object.GetIDsOfNames(IID_IQelAutoUpdate, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(InvokeMethod(&object, 2, 0, nullptr, nullptr, IID_IQelAutoUpdate), S_OK);
    EXPECT_EQ(object.log.lastMethod, 2);
}

TEST_F(HolderWithCountingTypeInfo, NullArraysAreRefusedAndANullNameGoesToTheTypeInformation)
{
    Hold();
    ASSERT_EQ(holder.BuildNameCache(counting), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"ExecUpdate")};
    DISPID id = 0x5555;
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_POINTER);
    // A null array is refused even with a count of 0, so the pointer is checked whatever the count
    // says.
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, nullptr, 0, 0, &id), E_POINTER);
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, names, 1, 0, nullptr), E_POINTER);
    EXPECT_EQ(id, 0x5555);
    // The refusals happen before anything is forwarded.
    EXPECT_EQ(counting->idsOfNamesCalls, 0);

    LPOLESTR nullName[] = {nullptr};
    const HRESULT expected = real->GetIDsOfNames(nullName, 1, &id);
    EXPECT_TRUE(FAILED(expected));
    // An array holding a null name is a valid array, so the holder must pass over its cache
    // without reading the name and return the type information's own error.
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, nullName, 1, 0, &id), expected);
    EXPECT_EQ(counting->idsOfNamesCalls, 1);
}

TEST_F(HolderWithCountingTypeInfo, FailedStepsLeaveEntriesUnnamed)
{
    // Two different steps fail for two different functions: the description at index 0, and the
    // name of member 1, which is SetForceUpdateFlag. As two entries end up unnamed, index 0 must
    // belong to another function.
    counting->failingFuncDescIndex = 0;
    counting->failingDocumentationMember = 1;
    Hold();
    // A function that cannot be read does not fail the build; the rest of the cache stays usable.
    ASSERT_EQ(holder.BuildNameCache(counting), S_OK);
    const NameCacheEntry* entries = holder.nameCache.load();
    ASSERT_NE(entries, nullptr);
    int unnamed = 0;
    for (INT32 index = 0; index < holder.nameCount; ++index) {
        if (entries[index].name != nullptr)
            continue;
        ++unnamed;
        EXPECT_EQ(entries[index].length, 0);
        EXPECT_EQ(entries[index].dispid, DISPID_UNKNOWN);
    }
    EXPECT_EQ(unnamed, 2);
    EXPECT_EQ(CachedIndexOf(L"SetForceUpdateFlag"), -1);

    DISPID id = 0;
    EXPECT_EQ(IdOfName(&object, L"SetForceUpdateFlag", &id), S_OK);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(counting->idsOfNamesCalls, 1) << "a name missing from the cache goes on";
    EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), S_OK);
    EXPECT_EQ(id, 2);
    // Still 1, because ExecUpdate kept its entry and was answered from the incomplete cache.
    EXPECT_EQ(counting->idsOfNamesCalls, 1);

    // An unnamed entry's length is 0 like the empty name's, but it holds no name to match.
    LPOLESTR emptyName[] = {const_cast<LPOLESTR>(L"")};
    DISPID expectedId = 0x5555;
    const HRESULT expected = real->GetIDsOfNames(emptyName, 1, &expectedId);
    EXPECT_TRUE(FAILED(expected));
    // Set back to the marker that expectedId started with, so the comparison below also covers an
    // output left untouched.
    id = 0x5555;
    EXPECT_EQ(IdOfName(&object, L"", &id), expected);
    EXPECT_EQ(id, expectedId);
    EXPECT_EQ(counting->idsOfNamesCalls, 2);
}

TEST_F(HolderWithCountingTypeInfo, WithoutAttributesEveryNameAndInvokeCallTriesTheBuildAgain)
{
    counting->typeAttrFailure = E_FAIL;
    Hold();
    // Missing attributes count as success without a cache, so callers cannot tell from the result
    // alone whether one exists.
    EXPECT_EQ(holder.BuildNameCache(counting), S_OK);
    EXPECT_EQ(holder.nameCache.load(), nullptr);

    DISPID id = 0;
    EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(InvokeMethod(&object, 2), S_OK);
    // One attempt each from the direct build, the name lookup and the Invoke call.
    EXPECT_EQ(counting->typeAttrCalls, 3);
    EXPECT_EQ(counting->idsOfNamesCalls, 1);
    EXPECT_EQ(counting->invokeCalls, 1);
    EXPECT_EQ(object.log.lastMethod, 2);

    ComRef<ITypeInfo> info;
    EXPECT_EQ(object.GetTypeInfo(0, 0, info.Out()), S_OK);
    // The pointer handed out is the held object itself, not a wrapper or a copy.
    EXPECT_EQ(info.Get(), counting);
    EXPECT_EQ(counting->typeAttrCalls, 3) << "GetTypeInfo needs no cache";

    counting->typeAttrFailure = S_OK;
    EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), S_OK);
    EXPECT_NE(holder.nameCache.load(), nullptr);
    // The fourth attempt succeeds. The lookup after it finds the cache, so the count stays at 4.
    EXPECT_EQ(counting->typeAttrCalls, 4);
    EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), S_OK);
    EXPECT_EQ(counting->typeAttrCalls, 4);
    // Still the single call forwarded while no cache could be built.
    EXPECT_EQ(counting->idsOfNamesCalls, 1);
}

TEST_F(HolderWithCountingTypeInfo, WithoutMemoryForTheCacheTheTypeInformationAnswers)
{
    AllocationHooks hooks;
    // An allocation can fail by returning null or by throwing. Both must end in the same result,
    // with no exception reaching the caller.
    const AllocationFailure kFailures[] = {AllocationFailure::kNullResult,
                                           AllocationFailure::kThrowsBadAlloc};
    Hold();
    for (AllocationFailure failure : kFailures) {
        SCOPED_TRACE(static_cast<int>(failure));
        AllocationHooks::failure = failure;
        EXPECT_EQ(holder.BuildNameCache(counting), E_OUTOFMEMORY);
        EXPECT_EQ(holder.nameCache.load(), nullptr);
        // The attributes were already open when the allocation failed, so the failing path has to
        // release them too.
        EXPECT_EQ(counting->openTypeAttrs, 0);

        ComRef<ITypeInfo> info;
        EXPECT_EQ(object.GetTypeInfo(0, 0, info.Out()), S_OK);
        EXPECT_EQ(info.Get(), counting);
        const int namesBefore = counting->idsOfNamesCalls;
        DISPID id = 0;
        EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), S_OK);
        EXPECT_EQ(id, 2);
        // The lookup tries the build again, fails, and still forwards the name instead of
        // returning the memory error.
        EXPECT_EQ(counting->idsOfNamesCalls, namesBefore + 1);
        EXPECT_EQ(InvokeMethod(&object, 1), S_OK);
        EXPECT_EQ(object.log.lastMethod, 1);
    }
    // Allocation has to work again before the last lookup, which is expected to build the cache.
    AllocationHooks::failure = AllocationFailure::kNone;
    DISPID id = 0;
    EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), S_OK);
    EXPECT_NE(holder.nameCache.load(), nullptr) << "the next call builds the cache";
}

TEST_F(HolderWithCountingTypeInfo, NoFunctionsMakeNoCache)
{
    // Makes the attributes report no functions although the real interface has some.
    counting->functionCountOverride = 0;
    Hold();
    EXPECT_EQ(holder.BuildNameCache(counting), S_OK);
    EXPECT_EQ(holder.nameCache.load(), nullptr);
    // The count is 0 as well, so a null cache is not paired with a larger number.
    EXPECT_EQ(holder.nameCount, 0);
}

TEST_F(HolderWithCountingTypeInfo, InvokeHandsTheCallToTheTypeInformation)
{
    Hold();
    // No cache was built beforehand, and the call still reaches the method through the type
    // information.
    EXPECT_EQ(InvokeMethod(&object, 1), S_OK);
    EXPECT_EQ(object.log.lastMethod, 1);
    EXPECT_EQ(counting->invokeCalls, 1);
}

TEST_F(HolderWithCountingTypeInfo, KeptTypeInfoIsTheReceivedOneUnlessItsExtendedFormIsAnother)
{
    ComRef<ITypeInfo> kept = CComTypeInfoHolder::KeptTypeInfo(real.Get());
    EXPECT_EQ(kept.Get(), real.Get()) << "the run time's own type information is one object";
    kept.Close();

    kept = CComTypeInfoHolder::KeptTypeInfo(counting);
    EXPECT_EQ(kept.Get(), counting) << "no ITypeInfo2: the received pointer is kept";
    EXPECT_EQ(counting->references, 2);
    kept.Close();

    counting->extendedFromInner = true;
    kept = CComTypeInfoHolder::KeptTypeInfo(counting);
    EXPECT_EQ(kept.Get(), real.Get()) << "the ITypeInfo of the object behind ITypeInfo2 is kept";
    EXPECT_EQ(counting->references, 1);
}

// A module whose dataLock is gone cannot load: the calls answer E_OUTOFMEMORY and keep nothing.
TEST(HolderWithoutDataLock, LoadAnswersOutOfMemory)
{
    ScopedModule module;
    // Ends the module early while it is still the current one, which leaves the object's calls
    // without a lock to load under.
    module.Get().TerminateModuleCore();
    ASSERT_FALSE(module.Get().IsDataLockReady());
    PlainUpdate object;
    // A non-null start value proves that the failing call writes null. It is never dereferenced.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(object.GetTypeInfo(0, 0, &info), E_OUTOFMEMORY);
    EXPECT_EQ(info, nullptr);
    DISPID id = 0x5555;
    EXPECT_EQ(IdOfName(&object, L"ExecUpdate", &id), E_OUTOFMEMORY);
    // Unlike the type information pointer above, the identifier is left as it was on failure.
    EXPECT_EQ(id, 0x5555);
    InvokeOutputs outputs;
    EXPECT_EQ(InvokeMethod(&object, 2, 0, &outputs), E_OUTOFMEMORY);
    EXPECT_TRUE(outputs.Untouched());
    EXPECT_EQ(SharedHolder().typeInfo.load(), nullptr);
}

}  // namespace
