// IDispatch on plain and aggregated objects over the registered type library: loading, retrying,
// the locale of the load, and the clean-up at module termination.
#include "dispatch_test_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One object of each kind; Dispatch() is the interface a client calls.
class ObjectKind {
public:
    virtual ~ObjectKind() = default;
    virtual IDispatch* Dispatch() = 0;
    virtual RecordingUpdate& Recorder() = 0;
};

class PlainKind : public ObjectKind {
public:
    IDispatch* Dispatch() override { return &object; }
    RecordingUpdate& Recorder() override { return object; }
    PlainUpdate object;
};

class AggregatedKind : public ObjectKind {
public:
    IDispatch* Dispatch() override { return &contained; }
    RecordingUpdate& Recorder() override { return contained; }
    OuterUnknown outer;
    ContainedUpdate contained{&outer};
};

using KindFactory = std::function<std::unique_ptr<ObjectKind>()>;

struct KindCase {
    const char* name;
    KindFactory make;
};

const KindCase kKinds[] = {
    {"plain", [] { return std::unique_ptr<ObjectKind>(new PlainKind); }},
    {"aggregated", [] { return std::unique_ptr<ObjectKind>(new AggregatedKind); }},
};

class Dispatch : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(holder.typeInfo.load(), nullptr) << "an earlier test left the holder loaded";
        ASSERT_FALSE(ClassesRootKeyExists(kTypeLibKey)) << "the type library is registered";
        kind = GetParam().make();
        target = kind->Dispatch();
    }
    void TearDown() override
    {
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

    static HRESULT UnregisteredFailure(LCID locale = 0)
    {
        ComRef<ITypeLib> library;
        return LoadRegTypeLib(LIBID_NUVRALib, 1, 0, locale, library.Out());
    }

    CComTypeInfoHolder& holder = SharedHolder();
    std::unique_ptr<ScopedModule> module = std::make_unique<ScopedModule>();
    std::unique_ptr<ObjectKind> kind;
    IDispatch* target = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Kinds, Dispatch, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(Dispatch, TypeInfoCountIsOneWithoutTheLibrary)
{
    UINT count = 0;
    EXPECT_EQ(target->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(target->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
}

// Each call of the three fails with LoadRegTypeLib's own failure and leaves its outputs alone.
struct UnregisteredCall {
    const char* name;
    std::function<HRESULT(IDispatch*)> call;
};
const UnregisteredCall kUnregisteredCalls[] = {
    {"GetTypeInfo",
     [](IDispatch* target) {
         ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
         const HRESULT hr = target->GetTypeInfo(0, 0, &info);
         EXPECT_EQ(info == nullptr, FAILED(hr));
         if (info != nullptr)
             info->Release();
         return hr;
     }},
    {"GetIDsOfNames",
     [](IDispatch* target) {
         DISPID id = 0x5555;
         const HRESULT hr = IdOfName(target, L"ExecUpdate", &id);
         EXPECT_EQ(id, FAILED(hr) ? 0x5555 : 2);
         return hr;
     }},
    {"Invoke",
     [](IDispatch* target) {
         InvokeOutputs outputs;
         const HRESULT hr = InvokeMethod(target, 2, 0, &outputs);
         if (FAILED(hr)) {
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
        RestartModule();
        EXPECT_EQ(row.call(target), notRegistered);
        EXPECT_EQ(row.call(target), notRegistered);
        EXPECT_EQ(holder.typeInfo.load(), nullptr) << "a failed load keeps nothing";
        EXPECT_EQ(module->CleanupCount(), 0);

        RegisteredTypeLibrary registration;
        ASSERT_EQ(registration.result, S_OK);
        EXPECT_EQ(row.call(target), S_OK) << "the next call loads without a restart";
        EXPECT_NE(holder.typeInfo.load(), nullptr);
        EXPECT_EQ(registration.Unregister(), S_OK);
        module->Terminate();
        EXPECT_EQ(holder.typeInfo.load(), nullptr);
    }
}

TEST_P(Dispatch, NullTypeInfoOutLoadsNothing)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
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
    fifth.Reset();
    first->AddRef();
    EXPECT_EQ(first->Release(), 2u);
}

TEST_P(Dispatch, NamesResolveAndMethodsRunInTheInstancesSlots)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    struct MethodCase { const wchar_t* name; DISPID id; };
    const MethodCase kMethods[] = {{L"SetForceUpdateFlag", 1}, {L"ExecUpdate", 2}};
    RecordingUpdate& recorder = kind->Recorder();
    for (const MethodCase& method : kMethods) {
        SCOPED_TRACE(method.id);
        DISPID id = 0;
        EXPECT_EQ(IdOfName(target, method.name, &id), S_OK);
        EXPECT_EQ(id, method.id);
        const int callsBefore = recorder.calls;
        EXPECT_EQ(InvokeMethod(target, id), S_OK);
        EXPECT_EQ(recorder.calls, callsBefore + 1);
        EXPECT_EQ(recorder.lastMethod, method.id);
        // The aggregated object's contained part is the instance, not the outer object.
        EXPECT_EQ(recorder.lastInstance, static_cast<const void*>(&recorder));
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
    RecordingUpdate& recorder = kind->Recorder();
    for (const ErrorCase& row : kErrors) {
        SCOPED_TRACE(row.what);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        InvokeOutputs direct;
        const HRESULT expected =
            info->Invoke(static_cast<IQelAutoUpdate*>(&recorder), row.member, DISPATCH_METHOD,
                         row.params != nullptr ? row.params : &none, &direct.result,
                         &direct.exception, &direct.argError);
        EXPECT_TRUE(FAILED(expected));
        EXPECT_EQ(InvokeMethod(target, row.member, 0, nullptr, row.params), expected);
    }
    EXPECT_EQ(recorder.calls, 0);
}

TEST_P(Dispatch, LocaleOfTheFirstLoadingCallIsTheOneUsed)
{
    LocaleOnlyRegistration japaneseOnly("411");
    ASSERT_EQ(japaneseOnly.result, ERROR_SUCCESS);
    const HRESULT englishFailure = UnregisteredFailure(0x409);
    ASSERT_TRUE(FAILED(englishFailure));

    DISPID id = 0;
    EXPECT_EQ(IdOfName(target, L"ExecUpdate", &id, 0x409), englishFailure);
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
    EXPECT_EQ(IdOfName(target, L"ExecUpdate", &id, 0x411), S_OK);
    EXPECT_EQ(id, 2);
    // Loaded now: later locales have no effect.
    EXPECT_EQ(IdOfName(target, L"SetForceUpdateFlag", &id, 0x409), S_OK);
    EXPECT_EQ(id, 1);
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

    ASSERT_EQ(module->CleanupCount(), 1);
    const CleanupNode* node = module->Get().cleanupList;
    EXPECT_EQ(node->function, &CComTypeInfoHolder::Cleanup);
    EXPECT_EQ(node->argument, &holder);
    ASSERT_NE(holder.nameCache.load(), nullptr);
    const INT32 entries = holder.nameCount;

    info->AddRef();
    EXPECT_EQ(info->Release(), 2u) << "the holder owns one reference";
    module->Terminate();
    EXPECT_EQ(holder.typeInfo.load(), nullptr);
    EXPECT_EQ(holder.nameCache.load(), nullptr);
    EXPECT_EQ(holder.nameCount, entries);
    info->AddRef();
    EXPECT_EQ(info->Release(), 1u) << "only the test's reference is left";
}

}  // namespace
