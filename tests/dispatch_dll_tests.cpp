// Automation on objects that nuvra.dll hands out through its exports, as a scripting host
// reaches them: the DLL's own holder, loaded from the registered library and emptied at unload.
#include "dispatch_test_fixtures.h"
#include "outer_object.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives automation calls on objects made by the class factory of a freshly loaded DLL. Every test
// starts with the type library unregistered and registers it in its own body, so the registration
// is gone again when TearDown looks for the registry keys. The tests cover a plain object, an
// aggregated one, and what remains of the type information after the DLL is unloaded.
class DispatchThroughDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ClassesRootKeyExists(kTypeLibKey)) << "the type library is registered";
        ASSERT_TRUE(dll->IsLoaded());
        ASSERT_EQ(dll->DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, factory.OutVoid()),
                  S_OK);
    }
    void TearDown() override
    {
        EXPECT_FALSE(ClassesRootKeyExists(kTypeLibKey));
        EXPECT_FALSE(ClassesRootKeyExists(kInterfaceKey));
    }

    std::unique_ptr<LoadedDll> dll = std::make_unique<LoadedDll>();
    // Declared after dll so that it is destroyed first: releasing the factory runs code inside the
    // DLL.
    ComRef<IClassFactory> factory;
};

TEST_F(DispatchThroughDll, PlainObjectLoadsOnceTheLibraryIsRegistered)
{
    ComRef<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.OutVoid()), S_OK);
    UINT count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // A marker no method uses as its DISPID; finding it again after the failed call shows the
    // output was not written.
    DISPID id = 0x5555;
    EXPECT_EQ(IdOfName(object.Get(), L"ExecUpdate", &id), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(InvokeMethod(object.Get(), 2), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(id, 0x5555);

    // The object that just failed is used again, so the failed load must not have been remembered.
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    struct MethodCase { const wchar_t* name; DISPID id; };
    const MethodCase kMethods[] = {{L"SetForceUpdateFlag", 1}, {L"ExecUpdate", 2}};
    for (const MethodCase& method : kMethods) {
        SCOPED_TRACE(method.id);
        EXPECT_EQ(IdOfName(object.Get(), method.name, &id), S_OK);
        EXPECT_EQ(id, method.id);
        EXPECT_EQ(InvokeMethod(object.Get(), id), S_OK);
    }
    // The methods have the identifiers 1 and 2, so 3 is the first unknown one.
    EXPECT_EQ(InvokeMethod(object.Get(), 3), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchThroughDll, AggregatedObjectAnswersThroughItsContainedPart)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    OuterObject outer;
    ComRef<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, inner.OutVoid()), S_OK);
    outer.inner = inner.Get();
    ComRef<IQelAutoUpdate> contained;
    ASSERT_EQ(inner->QueryInterface(IID_IQelAutoUpdate, contained.OutVoid()), S_OK);
    const ULONG outerCount = outer.count;

    DISPID id = 0;
    EXPECT_EQ(IdOfName(contained.Get(), L"ExecUpdate", &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(InvokeMethod(contained.Get(), 1), S_OK);
    EXPECT_EQ(InvokeMethod(contained.Get(), 2), S_OK);
    ComRef<ITypeInfo> info;
    EXPECT_EQ(contained->GetTypeInfo(0, 0, info.Out()), S_OK);
    EXPECT_NE(info.Get(), nullptr);
    EXPECT_EQ(outer.count, outerCount) << "automation takes no lasting reference on the outer object";
    contained.Close();
    outer.inner = nullptr;
}

TEST_F(DispatchThroughDll, UnloadReleasesTheHoldersTypeInfo)
{
    RegisteredTypeLibrary registration;
    ASSERT_EQ(registration.result, S_OK);
    ComRef<ITypeInfo> info;
    {
        ComRef<IDispatch> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.OutVoid()), S_OK);
        ASSERT_EQ(object->GetTypeInfo(0, 0, info.Out()), S_OK);
    }
    EXPECT_EQ(ReferenceCount(info.Get()), 2u) << "the holder's and the test's";
    factory.Close();
    ASSERT_EQ(dll->DllCanUnloadNow(), S_OK);
    dll.reset();
    EXPECT_EQ(GetModuleHandleA("nuvra.dll"), nullptr) << "the DLL stayed loaded";
    EXPECT_EQ(ReferenceCount(info.Get()), 1u) << "termination released the holder's reference";
}

}  // namespace
