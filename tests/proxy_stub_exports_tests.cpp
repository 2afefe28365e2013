// The proxy/stub's turns in the exports of the real DLL.
#include "loaded_dll.h"

#include "interface/identifiers.h"

#include <gtest/gtest.h>

namespace {

const CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
void* const kGarbage = reinterpret_cast<void*>(static_cast<INT_PTR>(0x5A5A5A5A));

class ProxyStubExports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dll.IsLoaded()); }
    LoadedDll dll;
};

TEST_F(ProxyStubExports, InterfaceIdGivesTheFactoryAndHoldsTheModule)
{
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);

    ComRef<IPSFactoryBuffer> factory;
    ASSERT_EQ(dll.DllGetClassObject(IID_IQelAutoUpdate, IID_IPSFactoryBuffer, factory.OutVoid()),
              S_OK);
    ASSERT_NE(factory.Get(), nullptr);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);

    // The same factory under IUnknown: the run time's own object, not one of the module's.
    ComRef<IUnknown> unknown;
    ASSERT_EQ(dll.DllGetClassObject(IID_IQelAutoUpdate, IID_IUnknown, unknown.OutVoid()), S_OK);
    ComRef<IPSFactoryBuffer> again;
    EXPECT_EQ(unknown->QueryInterface(IID_IPSFactoryBuffer, again.OutVoid()), S_OK);
    EXPECT_EQ(again.Get(), factory.Get());
    again.Reset();
    unknown.Reset();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);

    factory.Reset();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(ProxyStubExports, FailedRequestsEndInTheModulesLookupWithTargetNull)
{
    struct RequestCase { const char* name; const CLSID* classId; const IID* iid; };
    // The factory lacks IClassFactory; the run time's own failure code never shows.
    const RequestCase kRequests[] = {
        {"interface id, IClassFactory", &IID_IQelAutoUpdate, &IID_IClassFactory},
        {"interface id, IDispatch", &IID_IQelAutoUpdate, &IID_IDispatch},
        {"unknown class, IPSFactoryBuffer", &kUnknownClass, &IID_IPSFactoryBuffer},
        {"IDispatch as class, IPSFactoryBuffer", &IID_IDispatch, &IID_IPSFactoryBuffer},
    };
    for (const RequestCase& row : kRequests) {
        SCOPED_TRACE(row.name);
        void* out = kGarbage;
        EXPECT_EQ(dll.DllGetClassObject(*row.classId, *row.iid, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(ProxyStubExports, NullOutPointerIsRefusedForEveryClass)
{
    const CLSID* kClasses[] = {&IID_IQelAutoUpdate, &CLSID_QelAutoUpdate, &kUnknownClass};
    for (const CLSID* classId : kClasses) {
        EXPECT_EQ(dll.DllGetClassObject(*classId, IID_IPSFactoryBuffer, nullptr), E_POINTER);
        EXPECT_EQ(dll.DllGetClassObject(*classId, IID_IClassFactory, nullptr), E_POINTER);
    }
}

}  // namespace
