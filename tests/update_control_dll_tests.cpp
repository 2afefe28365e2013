// The update control class through nuvra.dll's exports, as a COM client sees it.
#include "import_patch.h"
#include "interface/qel_auto_update.h"
#include "common/loaded_dll.h"
#include "outer_object.h"
#include "update_control/class_factory.h"
#include "update_control/com_object_cached.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const CLSID kOtherClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// A non-null marker for output pointers, never dereferenced. Finding null afterwards proves that
// the failing call cleared the output.
void* const kStaleTarget = reinterpret_cast<void*>(0x1234);

// Counts the factories that nuvra.dll makes while in scope, as heap blocks of a factory's size
// that its own code takes: a request that finds the factory cached makes none.
class DllFactoryCount {
public:
    explicit DllFactoryCount(const LoadedDll& dll)
        : patch(dll.Get(), "msvcrt.dll", "malloc", reinterpret_cast<void*>(&CountingMalloc))
    {
        original = reinterpret_cast<MallocFunction>(patch.Original());
        factories = 0;
    }
    bool IsCounting() const { return patch.IsApplied(); }
    LONG Made() const { return factories; }

private:
    using MallocFunction = void*(__cdecl*)(size_t);
    // Stands in for malloc, so it has no object to work on and reaches its state through statics.
    // That allows one counter in scope at a time. The count is interlocked because one test enters
    // the DLL from eight threads.
    static void* __cdecl CountingMalloc(size_t size)
    {
        if (size == kFactorySize)
            InterlockedIncrement(&factories);
        return original(size);
    }
    // Taken from the class as this program compiles it, so the tests and the DLL must be built
    // with the same layout. Any other block of this size would be counted as well.
    static constexpr size_t kFactorySize = sizeof(CComObjectCached<CComClassFactory>);
    static inline MallocFunction original = nullptr;
    static inline volatile LONG factories = 0;
    ImportPatch patch;
};

class UpdateControlDll : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dll.IsLoaded()); }

    ComRef<IClassFactory> GetFactory()
    {
        ComRef<IClassFactory> factory;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failure the result may be null, so callers check it before use.
        EXPECT_EQ(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, factory.OutVoid()),
                  S_OK);
        return factory;
    }

    // A plain object asked for riid, made by a factory that is released again at once.
    template <class Interface>
    ComRef<Interface> CreateObject(REFIID riid)
    {
        ComRef<Interface> object;
        EXPECT_EQ(dll.CreateInstance(CLSID_QelAutoUpdate, riid, object.OutVoid()), S_OK);
        return object;
    }

    // A fixture object is built for each test, and the tests that expect exactly one factory to be
    // made rely on the DLL starting with an empty cache.
    LoadedDll dll;
};

TEST_F(UpdateControlDll, FactoryIsMadeOnceAndCached)
{
    DllFactoryCount made(dll);
    ASSERT_TRUE(made.IsCounting());
    ComRef<IClassFactory> first = GetFactory();
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_EQ(made.Made(), 1);
    ComRef<IClassFactory> second = GetFactory();
    // The same pointer with the count still at 1 shows that the second request was answered from
    // the cache.
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(made.Made(), 1);

    ComRef<IUnknown> asUnknown;
    EXPECT_EQ(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IUnknown, asUnknown.OutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(asUnknown.Get()), static_cast<void*>(first.Get()));
    ComRef<IUnknown> queried;
    EXPECT_EQ(first->QueryInterface(IID_IUnknown, queried.OutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(queried.Get()), static_cast<void*>(first.Get()));

    // The row's reference and the four taken here.
    EXPECT_EQ(first.Detach()->Release(), 4u);
    // Detach gives up the pointer without releasing it, so the explicit Release is the only one
    // and its return value can be checked. The counts fall from five to one, and the one left
    // belongs to the cache.
    EXPECT_EQ(queried.Detach()->Release(), 3u);
    EXPECT_EQ(asUnknown.Detach()->Release(), 2u);
    EXPECT_EQ(second.Detach()->Release(), 1u);
}

TEST_F(UpdateControlDll, ThreadsAskingAtOnceGetOneFactory)
{
    DllFactoryCount made(dll);
    ASSERT_TRUE(made.IsCounting());
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<ComRef<IUnknown>> factories(kThreads);
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) {
            }
            results[i] = dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory,
                                               factories[i].OutVoid());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], S_OK);
        ASSERT_NE(factories[i].Get(), nullptr);
        EXPECT_EQ(factories[i].Get(), factories[0].Get());
    }
    EXPECT_EQ(made.Made(), 1);
    factories.clear();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(UpdateControlDll, InterfaceTheFactoryLacksLeavesItCached)
{
    DllFactoryCount made(dll);
    ASSERT_TRUE(made.IsCounting());
    void* out = kStaleTarget;
    // The class is known but its factory does not offer this interface. The factory is made and
    // cached first, and only the query on it fails.
    EXPECT_EQ(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IQelAutoUpdate, &out),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
    EXPECT_EQ(made.Made(), 1);

    ComRef<IClassFactory> factory = GetFactory();
    ASSERT_NE(factory.Get(), nullptr);
    EXPECT_EQ(made.Made(), 1);  // the one the failed request cached
    // What remains is the cache's reference, so the failed request left none behind.
    EXPECT_EQ(factory.Detach()->Release(), 1u);
}

TEST_F(UpdateControlDll, OtherClassesAreNotAvailable)
{
    // Besides an unknown and a null class, this tries GUIDs that the program knows as an interface
    // and as a library. Neither may pass for a class.
    const CLSID* const classes[] = {&kOtherClass, &CLSID_NULL, &IID_IClassFactory,
                                    &LIBID_NUVRALib};
    for (const CLSID* classId : classes) {
        for (REFIID riid : {IID_IClassFactory, IID_IUnknown}) {
            void* out = kStaleTarget;
            EXPECT_EQ(dll.DllGetClassObject(*classId, riid, &out), CLASS_E_CLASSNOTAVAILABLE);
            EXPECT_EQ(out, nullptr);
        }
    }
    // The class and interface are valid here, so the missing output alone causes the error.
    EXPECT_EQ(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, nullptr),
              E_POINTER);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(UpdateControlDll, MethodsSucceedInAnyOrder)
{
    enum Call { kSet, kExec };
    const std::vector<std::vector<Call>> sequences = {
        {kExec},
        {kSet},
        {kSet, kSet, kExec, kExec},
        {kExec, kSet, kExec, kSet},
    };
    for (REFIID created : {IID_IQelAutoUpdate, IID_IDispatch, IID_IUnknown}) {
        for (size_t row = 0; row < sequences.size(); ++row) {
            SCOPED_TRACE(row);
            ComRef<IUnknown> object = CreateObject<IUnknown>(created);
            ASSERT_NE(object.Get(), nullptr);
            ComRef<IQelAutoUpdate> update;
            ASSERT_EQ(object->QueryInterface(IID_IQelAutoUpdate, update.OutVoid()), S_OK);
            for (Call call : sequences[row])
                EXPECT_EQ(call == kSet ? update->SetForceUpdateFlag() : update->ExecUpdate(), S_OK);
            update.Close();
            EXPECT_EQ(object.Detach()->Release(), 0u);
        }
    }
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(UpdateControlDll, IdentitiesAreOnePointerAndCountsAreExact)
{
    ComRef<IUnknown> owner = CreateObject<IUnknown>(IID_IUnknown);
    ASSERT_NE(owner.Get(), nullptr);
    IUnknown* const object = owner.Get();
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);

    // Follows the count by hand: the owner's reference, then one more for each of the three
    // successful queries, which makes four.
    ULONG expected = 1;
    for (REFIID riid : {IID_IUnknown, IID_IDispatch, IID_IQelAutoUpdate}) {
        void* out = nullptr;
        EXPECT_EQ(object->QueryInterface(riid, &out), S_OK);
        // A plain object answers for all three interfaces with one address, unlike the aggregated
        // one further down.
        EXPECT_EQ(out, object);
        EXPECT_EQ(ReferenceCount(object), ++expected);
    }
    // The owner's reference is the last of these.
    owner.Detach();
    // Gives back all four references, with Release returning 3, 2, 1 and 0. The object must not be
    // touched after the last.
    for (; expected > 0; --expected)
        EXPECT_EQ(object->Release(), expected - 1);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(UpdateControlDll, OtherInterfacesAreRefusedWithoutCounting)
{
    ComRef<IQelAutoUpdate> owner = CreateObject<IQelAutoUpdate>(IID_IQelAutoUpdate);
    ASSERT_NE(owner.Get(), nullptr);
    IQelAutoUpdate* const object = owner.Get();
    for (REFIID riid : {IID_IClassFactory, IID_IPersist, IID_IMarshal, IID_IPSFactoryBuffer,
                        IID_ITypeInfo, static_cast<const IID&>(kOtherClass)}) {
        void* out = kStaleTarget;
        EXPECT_EQ(object->QueryInterface(riid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        // A refused query must not leave a reference behind, or the object would outlive its
        // clients.
        EXPECT_EQ(ReferenceCount(object), 1u);
    }
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(ReferenceCount(object), 1u);
    EXPECT_EQ(owner.Detach()->Release(), 0u);
}

TEST_F(UpdateControlDll, CreateInstanceRefusesWhatItCannotHandOut)
{
    ComRef<IClassFactory> factory = GetFactory();
    ASSERT_NE(factory.Get(), nullptr);
    void* out = kStaleTarget;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQelAutoUpdate, nullptr), E_POINTER);
    factory.Close();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(UpdateControlDll, AggregatesWithAnOuterObject)
{
    ComRef<IClassFactory> factory = GetFactory();
    ASSERT_NE(factory.Get(), nullptr);
    OuterObject outer;

    for (REFIID riid : {IID_IQelAutoUpdate, IID_IDispatch, IID_IClassFactory}) {
        void* out = kStaleTarget;
        EXPECT_EQ(factory->CreateInstance(&outer, riid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
    }

    ComRef<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, inner.OutVoid()), S_OK);
    factory.Close();
    outer.inner = inner.Get();
    ASSERT_NE(outer.inner, nullptr);
    EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(ReferenceCount(outer.inner), 1u);
    EXPECT_EQ(outer.count, 1u);

    // IUnknown on the inner side is the inner object itself, counted there.
    ComRef<IUnknown> innerAgain;
    EXPECT_EQ(outer.inner->QueryInterface(IID_IUnknown, innerAgain.OutVoid()), S_OK);
    EXPECT_EQ(innerAgain.Get(), inner.Get());
    EXPECT_EQ(ReferenceCount(outer.inner), 2u);
    EXPECT_EQ(innerAgain.Detach()->Release(), 1u);

    // The contained part is counted at the outer object.
    ComRef<IQelAutoUpdate> contained;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IQelAutoUpdate, contained.OutVoid()), S_OK);
    EXPECT_NE(static_cast<void*>(contained.Get()), static_cast<void*>(inner.Get()));
    EXPECT_EQ(outer.count, 2u);
    EXPECT_EQ(ReferenceCount(outer.inner), 1u);
    ComRef<IDispatch> containedDispatch;
    EXPECT_EQ(outer.inner->QueryInterface(IID_IDispatch, containedDispatch.OutVoid()), S_OK);
    EXPECT_EQ(containedDispatch.Get(), contained.Get());
    EXPECT_EQ(outer.count, 3u);
    containedDispatch.Close();

    EXPECT_EQ(contained->ExecUpdate(), S_OK);
    EXPECT_EQ(contained->SetForceUpdateFlag(), S_OK);

    // Everything on the contained part is the outer object's answer, unchanged.
    EXPECT_EQ(contained->AddRef(), 3 + OuterObject::kMark);
    EXPECT_EQ(contained->Release(), 2 + OuterObject::kMark);
    void* out = kStaleTarget;
    EXPECT_EQ(contained->QueryInterface(OuterObject::kMarkedInterface, &out),
              OuterObject::kMarkedResult);
    EXPECT_EQ(outer.lastOut, &out);
    void* outerUnknown = nullptr;
    EXPECT_EQ(contained->QueryInterface(IID_IUnknown, &outerUnknown), S_OK);
    EXPECT_EQ(outerUnknown, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(outer.count, 3u);
    outer.Release();
    const int callsBefore = outer.queryCalls;
    EXPECT_EQ(contained->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(outer.queryCalls, callsBefore + 1);

    EXPECT_EQ(contained.Detach()->Release(), 1 + OuterObject::kMark);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(inner.Detach()->Release(), 0u);
    EXPECT_EQ(outer.count, 1u);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(UpdateControlDll, CanUnloadFollowsObjectsFactoryReferencesAndLocks)
{
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);

    ComRef<IClassFactory> factory = GetFactory();
    ASSERT_NE(factory.Get(), nullptr);
    void* const cachedAt = factory.Get();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);  // a client holds the factory
    EXPECT_EQ(factory->AddRef(), 3u);
    EXPECT_EQ(factory->Release(), 2u);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);

    ComRef<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.OutVoid()), S_OK);
    EXPECT_EQ(factory.Detach()->Release(), 1u);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);  // an object lives
    object.Close();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);  // though the factory stays cached

    factory = GetFactory();
    EXPECT_EQ(static_cast<void*>(factory.Get()), cachedAt);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory.Detach()->Release(), 1u);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);  // one LockServer lock is left

    factory = GetFactory();
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory.Detach()->Release(), 1u);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

}  // namespace
