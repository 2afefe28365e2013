// IDispatch on plain and aggregated objects over the registered type library: loading, retrying,
// the locale of the load, and the clean-up at module termination.
#include "allocation_hooks.h"
#include "dispatch_test_fixtures.h"
#include "outer_object.h"
#include "update_control/com_agg_object.h"
#include "update_control/com_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One object of each kind; Dispatch() is the interface a client calls, Log() what its methods
// recorded. The stand-ins have IDispatchImpl alone, the others the class's own templates.
class ObjectKind {
public:
    // The kinds are owned through a base pointer, so deleting one must run the derived destructor
    // and release its COM references.
    virtual ~ObjectKind() = default;
    virtual IDispatch* Dispatch() = 0;
    virtual MethodLog& Log() = 0;
};

class StandInPlain : public ObjectKind {
public:
    IDispatch* Dispatch() override { return &object; }
    MethodLog& Log() override { return object.log; }
    PlainUpdate object;
};

// The contained part is built with the outer object's address, so outer is declared first and
// outlives it.
class StandInAggregated : public ObjectKind {
public:
    IDispatch* Dispatch() override { return &contained; }
    MethodLog& Log() override { return contained.log; }
    OuterObject outer;
    ContainedUpdate contained{&outer};
};

class ClassPlain : public ObjectKind {
public:
    ClassPlain()
    {
        // An EXPECT, because a fatal gtest assertion returns from its function and cannot be used
        // in a constructor.
        EXPECT_EQ(CComObject<RecordingClass>::CreateObject(IID_IQelAutoUpdate, object.OutVoid()),
                  S_OK);
    }
    IDispatch* Dispatch() override { return object.Get(); }
    // The downcast holds because the constructor made exactly this class; the interface itself has
    // no way to reach the log.
    MethodLog& Log() override { return static_cast<RecordingClass*>(object.Get())->log; }
    ComRef<IQelAutoUpdate> object;
};

class ClassAggregated : public ObjectKind {
public:
    ClassAggregated()
    {
        // Aggregation yields the inner object's own IUnknown first; the interface that clients
        // call is then queried from it.
        EXPECT_EQ(CComAggObject<RecordingClass>::CreateObject(&outer, IID_IUnknown, inner.OutVoid()),
                  S_OK);
        // A plain pointer without a reference: the ComRef below keeps the inner object alive.
        outer.inner = inner.Get();
        EXPECT_EQ(inner->QueryInterface(IID_IQelAutoUpdate, contained.OutVoid()), S_OK);
    }
    IDispatch* Dispatch() override { return contained.Get(); }
    MethodLog& Log() override { return static_cast<RecordingClass*>(contained.Get())->log; }
    // Released in reverse order: the contained part, then the inner object, before the outer.
    OuterObject outer;
    ComRef<IUnknown> inner;
    ComRef<IQelAutoUpdate> contained;
};

using KindFactory = std::function<std::unique_ptr<ObjectKind>()>;

struct KindCase {
    const char* name;
    // A factory and not an object, because the table exists before any module does and each test
    // needs a fresh object.
    KindFactory make;
};

// One instantiation per kind gives the table a function with a common signature, whatever the
// concrete type.
template <class Kind>
std::unique_ptr<ObjectKind> Make()
{
    return std::unique_ptr<ObjectKind>(new Kind);
}

const KindCase kKinds[] = {
    {"StandInPlain", Make<StandInPlain>},
    {"StandInAggregated", Make<StandInAggregated>},
    {"ClassPlain", Make<ClassPlain>},
    {"ClassAggregated", Make<ClassAggregated>},
};

// Runs each test once for each kind of object. The module is created with the fixture, so it is
// current when SetUp makes the object and when the first call loads the type information. Ending
// the module is what empties the shared holder, and TearDown relies on that to leave nothing for
// the next test.
class Dispatch : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        // Every test counts on its first call being the one that loads. A filled holder would
        // answer even without a registered library.
        ASSERT_EQ(holder.typeInfo.load(), nullptr) << "an earlier test left the holder loaded";
        ASSERT_FALSE(ClassesRootKeyExists(kTypeLibKey)) << "the type library is registered";
        kind = GetParam().make();
        target = kind->Dispatch();
    }
    void TearDown() override
    {
        kind.reset();  // under the module it was made in
        // Destroying the module runs its registered clean-up, so the checks on the holder must
        // follow it.
        module.reset();
        EXPECT_EQ(holder.typeInfo.load(), nullptr);
        EXPECT_EQ(holder.nameCache.load(), nullptr);
        EXPECT_FALSE(ClassesRootKeyExists(kTypeLibKey));
        EXPECT_FALSE(ClassesRootKeyExists(kInterfaceKey));
    }

    // The old module goes first: each restores the CurrentModule it found.
    void RestartModule()
    {
        module.reset();
        module = std::make_unique<ScopedModule>();
    }

    // Asks the system for the error it gives right now, so the tests compare the holder's result
    // with a real one for the same locale.
    static HRESULT UnregisteredFailure(LCID locale = 0)
    {
        ComRef<ITypeLib> library;
        return LoadRegTypeLib(LIBID_NUVRALib, 1, 0, locale, library.Out());
    }

    CComTypeInfoHolder& holder = SharedHolder();
    std::unique_ptr<ScopedModule> module = std::make_unique<ScopedModule>();
    std::unique_ptr<ObjectKind> kind;
    // Borrowed from kind, and valid only until kind is reset.
    IDispatch* target = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Kinds, Dispatch, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             // Names each run after its kind, which shows in the test output in
                             // place of an index.
                             return std::string(info.param.name);
                         });

TEST_P(Dispatch, TypeInfoCountIsOneWithoutTheLibrary)
{
    UINT count = 0;
    EXPECT_EQ(target->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(target->GetTypeInfoCount(nullptr), E_POINTER);
    // The count is a fixed answer that neither needs nor triggers a load.
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
}

// Each call of the three fails with LoadRegTypeLib's own failure and leaves its outputs alone.
struct UnregisteredCall {
    const char* name;
    // Makes one call, checks its outputs for whichever result came back, and returns that result.
    // The same row can therefore be used before and after registration.
    std::function<HRESULT(IDispatch*)> call;
};
const UnregisteredCall kUnregisteredCalls[] = {
    {"GetTypeInfo",
     [](IDispatch* target) {
         ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
         const HRESULT hr = target->GetTypeInfo(0, 0, &info);
         // The pointer starts as non-null, so this holds only if a failure wrote null and a
         // success wrote an object.
         EXPECT_EQ(info == nullptr, FAILED(hr));
         if (info != nullptr)
             info->Release();
         return hr;
     }},
    {"GetIDsOfNames",
     [](IDispatch* target) {
         DISPID id = 0x5555;
         const HRESULT hr = IdOfName(target, L"ExecUpdate", &id);
         // On failure the marker survives; on success it is replaced by ExecUpdate's identifier,
         // 2.
         EXPECT_EQ(id, FAILED(hr) ? 0x5555 : 2);
         return hr;
     }},
    {"Invoke",
     [](IDispatch* target) {
         InvokeOutputs outputs;
         const HRESULT hr = InvokeMethod(target, 2, 0, &outputs);
         if (FAILED(hr)) {
             // Checked on failure only, as a successful call may write its result.
             EXPECT_TRUE(outputs.Untouched());
         }
         return hr;
     }},
};

TEST_P(Dispatch, UnregisteredLibraryFailsEveryCallUntilItIsRegistered)
{
    const HRESULT notRegistered = UnregisteredFailure();
    ASSERT_EQ(notRegistered, TYPE_E_LIBNOTREGISTERED);
    for (const UnregisteredCall& row : kUnregisteredCalls) {
        SCOPED_TRACE(row.name);
        // Each row starts with a new module, so the clean-up count checked below begins at 0 and
        // the row's call is the first to load.
        RestartModule();
        EXPECT_EQ(row.call(target), notRegistered);
        // Repeated to show that the first failure was not remembered and left no half-made state.
        EXPECT_EQ(row.call(target), notRegistered);
        EXPECT_EQ(holder.typeInfo.load(), nullptr) << "a failed load keeps nothing";
        // A clean-up is registered only once there is something to release.
        EXPECT_EQ(module->CleanupCount(), 0);

        RegisteredTypeLibrary registration;
        ASSERT_EQ(registration.result, S_OK);
        EXPECT_EQ(row.call(target), S_OK) << "the next call loads without a restart";
        EXPECT_NE(holder.typeInfo.load(), nullptr);
        // Taken away before the module ends: the clean-up does not need the registry, and the next
        // row must find the library unregistered.
        EXPECT_EQ(registration.Unregister(), S_OK);
        module->Terminate();
        EXPECT_EQ(holder.typeInfo.load(), nullptr);
    }
}

// A library registered under the LIBID that does not describe the interface: every call fails
// with GetTypeInfoOfGuid's result, keeps nothing and tries again.
TEST_P(Dispatch, LibraryWithoutTheInterfaceFailsEveryCall)
{
    LocaleOnlyRegistration wrongFile("0", LoadedDll::ProgramFolder() + "interfaceless_library.tlb");
    ASSERT_EQ(wrongFile.result, ERROR_SUCCESS);
    ComRef<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(LIBID_NUVRALib, 1, 0, 0, library.Out()), S_OK);
    ComRef<ITypeInfo> missing;
    const HRESULT notFound = library->GetTypeInfoOfGuid(IID_IQelAutoUpdate, missing.Out());
    ASSERT_TRUE(FAILED(notFound));
    library.Close();

    for (const UnregisteredCall& row : kUnregisteredCalls) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(target), notFound);
        EXPECT_EQ(row.call(target), notFound);
    }
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
    EXPECT_EQ(holder.nameCache.load(), nullptr);
    EXPECT_EQ(module->CleanupCount(), 0);
}

// The load keeps the type information although its name cache cannot be made: GetTypeInfo
// succeeds, the type information answers names, and a later call builds the cache without a
// second clean-up.
TEST_P(Dispatch, LoadWithoutMemoryForTheCacheStillGivesTheTypeInfo)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    AllocationHooks hooks;
    // Set after the registration, so that only the steps from here on run short of memory.
    AllocationHooks::failure = AllocationFailure::kNullResult;
    ComRef<ITypeInfo> info;
    EXPECT_EQ(target->GetTypeInfo(0, 0, info.Out()), S_OK);
    EXPECT_NE(info.Get(), nullptr);
    // The caller gets the held pointer even though the cache next to it is missing.
    EXPECT_EQ(info.Get(), holder.typeInfo.load());
    EXPECT_EQ(holder.nameCache.load(), nullptr);
    // The clean-up belongs to the type information and not to the cache, so it is registered
    // although the cache failed.
    EXPECT_EQ(module->CleanupCount(), 1);

    DISPID id = 0;
    EXPECT_EQ(IdOfName(target, L"ExecUpdate", &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(InvokeMethod(target, 2), S_OK);
    // Both calls above tried to build the cache again and went on without it.
    EXPECT_EQ(holder.nameCache.load(), nullptr);

    AllocationHooks::failure = AllocationFailure::kNone;
    // The type information is already held, so this call adds the cache alone.
    EXPECT_EQ(IdOfName(target, L"SetForceUpdateFlag", &id), S_OK);
    EXPECT_EQ(id, 1);
    EXPECT_NE(holder.nameCache.load(), nullptr);
    EXPECT_EQ(module->CleanupCount(), 1) << "the clean-up is registered by the first load only";
}

TEST_P(Dispatch, NullTypeInfoOutLoadsNothing)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    // The library is registered, so a load would have succeeded. The empty holder shows that the
    // pointer is checked before any loading.
    EXPECT_EQ(target->GetTypeInfo(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
}

TEST_P(Dispatch, EveryIndexGivesTheOneTypeInfoWithAReferenceEach)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    ComRef<ITypeInfo> first;
    ComRef<ITypeInfo> fifth;
    ASSERT_EQ(target->GetTypeInfo(0, 0, first.Out()), S_OK);
    ASSERT_EQ(target->GetTypeInfo(5, 0, fifth.Out()), S_OK);
    EXPECT_EQ(first.Get(), fifth.Get());
    EXPECT_EQ(first.Get(), holder.typeInfo.load());

    ScopedTypeAttr attr(first.Get());
    ASSERT_EQ(attr.result, S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IQelAutoUpdate));
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);

    // Three references: the holder's and one for each call.
    first->AddRef();
    EXPECT_EQ(first->Release(), 3u);
    fifth.Close();
    first->AddRef();
    EXPECT_EQ(first->Release(), 2u);
}

TEST_P(Dispatch, NamesResolveAndMethodsRunInTheInstancesSlots)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    struct MethodCase { const wchar_t* name; DISPID id; };
    const MethodCase kMethods[] = {{L"SetForceUpdateFlag", 1}, {L"ExecUpdate", 2}};
    MethodLog& log = kind->Log();
    for (const MethodCase& method : kMethods) {
        SCOPED_TRACE(method.id);
        DISPID id = 0;
        EXPECT_EQ(IdOfName(target, method.name, &id), S_OK);
        EXPECT_EQ(id, method.id);
        // The log keeps adding up across the rows, so the check is on the difference: exactly one
        // more call for each Invoke.
        const int callsBefore = log.calls;
        EXPECT_EQ(InvokeMethod(target, id), S_OK);
        EXPECT_EQ(log.calls, callsBefore + 1);
        EXPECT_EQ(log.lastMethod, method.id);
        // The aggregated object's contained part is the instance, not the outer object.
        EXPECT_EQ(log.lastInstance, static_cast<const void*>(target));
    }
}

TEST_P(Dispatch, InvokeErrorsAreTheTypeInformations)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    ComRef<ITypeInfo> info;
    ASSERT_EQ(target->GetTypeInfo(0, 0, info.Out()), S_OK);
    // Wine's type information accepts surplus arguments, so only unknown members fail here.
    struct ErrorCase { const char* what; DISPID member; DISPPARAMS* params; };
    const ErrorCase kErrors[] = {
        {"unknown DISPID", 3, nullptr},
        {"negative DISPID", -5, nullptr},
        {"DISPID of an inherited function", 0x60010000, nullptr},
    };
    for (const ErrorCase& row : kErrors) {
        SCOPED_TRACE(row.what);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        InvokeOutputs direct;
        // The type information is called directly with the same instance and member, so the
        // expected code is whatever it really returns and not a constant.
        const HRESULT expected =
            info->Invoke(target, row.member, DISPATCH_METHOD,
                         row.params != nullptr ? row.params : &none, &direct.result,
                         &direct.exception, &direct.argError);
        EXPECT_TRUE(FAILED(expected));
        EXPECT_EQ(InvokeMethod(target, row.member, 0, nullptr, row.params), expected);
    }
    // Neither the direct calls nor those through IDispatch may have reached a method.
    EXPECT_EQ(kind->Log().calls, 0);
}

TEST_P(Dispatch, LocaleOfTheFirstLoadingCallIsTheOneUsed)
{
    // The library is registered for locale 0x411 alone, which makes the locale passed to the load
    // visible in its result.
    LocaleOnlyRegistration japaneseOnly("411");
    ASSERT_EQ(japaneseOnly.result, ERROR_SUCCESS);
    const HRESULT englishFailure = UnregisteredFailure(0x409);
    ASSERT_TRUE(FAILED(englishFailure));

    DISPID id = 0;
    // The failed attempt does not fix the locale: the holder stays empty, and the next call loads
    // with its own.
    EXPECT_EQ(IdOfName(target, L"ExecUpdate", &id, 0x409), englishFailure);
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
    EXPECT_EQ(IdOfName(target, L"ExecUpdate", &id, 0x411), S_OK);
    EXPECT_EQ(id, 2);
    // Loaded now: later locales have no effect.
    EXPECT_EQ(IdOfName(target, L"SetForceUpdateFlag", &id, 0x409), S_OK);
    EXPECT_EQ(id, 1);
    // 0x409 failed at the start, so success with it now means that no new load took place.
    EXPECT_EQ(InvokeMethod(target, 2, 0x409), S_OK);
    ComRef<ITypeInfo> info;
    EXPECT_EQ(target->GetTypeInfo(0, 0x409, info.Out()), S_OK);
}

TEST_P(Dispatch, TerminationReleasesTheTypeInfoThroughTheOneCleanup)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    ComRef<ITypeInfo> info;
    ASSERT_EQ(target->GetTypeInfo(0, 0, info.Out()), S_OK);
    DISPID id = 0;
    EXPECT_EQ(IdOfName(target, L"ExecUpdate", &id), S_OK);
    EXPECT_EQ(InvokeMethod(target, 2), S_OK);

    // Three calls have used the holder, but only the one that loaded registered a clean-up.
    ASSERT_EQ(module->CleanupCount(), 1);
    const CleanupNode* node = module->Get().cleanupList;
    // The node must pair the function with this holder, since termination has nothing else to tell
    // it what to release.
    EXPECT_EQ(node->function, &CComTypeInfoHolder::Cleanup);
    EXPECT_EQ(node->argument, &holder);
    ASSERT_NE(holder.nameCache.load(), nullptr);
    // Remembered for the check after termination, where the count is expected to stay as it is.
    const INT32 entries = holder.nameCount;

    info->AddRef();
    EXPECT_EQ(info->Release(), 2u) << "the holder owns one reference";
    module->Terminate();
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
    EXPECT_EQ(holder.nameCache.load(), nullptr);
    // The clean-up clears the pointer but not the count, so it is the null pointer, and not
    // nameCount, that says there is no cache.
    EXPECT_EQ(holder.nameCount, entries);
    info->AddRef();
    EXPECT_EQ(info->Release(), 1u) << "only the test's reference is left";
}

TEST_P(Dispatch, ConcurrentFirstCallsLoadOnceAndRegisterOneCleanup)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    constexpr int kThreads = 8;
    // Holds the threads back until all of them exist, so that their first calls overlap as much as
    // possible.
    std::atomic<bool> go{false};
    // The threads only count failures; the main thread asserts once after joining them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, index] {
            while (!go.load())
                std::this_thread::yield();
            DISPID id = 0;
            // Even threads ask for ExecUpdate and expect 2, odd ones for SetForceUpdateFlag and
            // expect 1, so a partly filled cache would show as a wrong answer.
            const wchar_t* name = index % 2 == 0 ? L"ExecUpdate" : L"SetForceUpdateFlag";
            if (IdOfName(target, name, &id) != S_OK || id != (index % 2 == 0 ? 2 : 1))
                ++failures;
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Eight threads may find the holder empty at the same time, but just one may register the
    // clean-up.
    EXPECT_EQ(module->CleanupCount(), 1);
    ComRef<ITypeInfo> info;
    ASSERT_EQ(target->GetTypeInfo(0, 0, info.Out()), S_OK);
    // An extra reference kept by a thread that lost the race would make this 3.
    EXPECT_EQ(ReferenceCount(info.Get()), 2u) << "one load: the holder's reference and ours";
}

}  // namespace
