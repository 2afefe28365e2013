// Garbage at every door of nuvra.dll: null out-pointers, identifiers nobody knows, a stale value
// in an out-pointer's target, name lists of no or many or null names, calls with the wrong
// arguments. Each answers an HRESULT, leaves an out-pointer null where it failed, and the module
// may unload afterwards: no count was left raised.
#include "interface/qel_auto_update.h"
#include "common/library_platform.h"
#include "common/loaded_dll.h"
#include "outer_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the DLL's exports, its class factory and its dispatch object with null, unknown or
// mismatched arguments and compares the HRESULTs that come back. The fixture loads the DLL and
// registers its type library before each test, because the dispatch calls rely on type
// information. After the body it requires DllCanUnloadNow to answer S_OK, so a reference or server
// lock that a failing call leaves behind fails the very test that caused it. For that reason the
// tests give up their interfaces before they end.
const GUID kUnknownId = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// Only ever preloaded into an out-pointer's target and never dereferenced. As it is not null,
// finding null after the call proves that the callee wrote it.
void* const kGarbage = reinterpret_cast<void*>(0xDEADBEEF);

class BadArguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll.IsLoaded());
        ASSERT_EQ(dll.RegisterTypeLibrary(), S_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(dll.DllCanUnloadNow(), S_OK) << "a count was left raised";
        UnRegisterTypeLib(LIBID_NUVRALib, 1, 0, 0, kLibraryPlatform);
    }

    // ASSERT macros need a void function, so a failure here is only recorded and the reference may
    // come back null. Callers must check Get() before using it.
    ComRef<IClassFactory> Factory()
    {
        ComRef<IClassFactory> factory;
        EXPECT_EQ(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, factory.OutVoid()),
                  S_OK);
        return factory;
    }
    // Makes a new object on each call. As with Factory(), the caller has to check for null.
    ComRef<IDispatch> Dispatch()
    {
        ComRef<IDispatch> object;
        EXPECT_EQ(dll.CreateInstance(CLSID_QelAutoUpdate, IID_IDispatch, object.OutVoid()), S_OK);
        return object;
    }

    // As a member it outlives the locals of the test body and is still usable in TearDown.
    LoadedDll dll;
};

// One request with a valid out-pointer target. The null out-pointer variant needs no column, since
// its answer is the same for each row.
struct ClassObjectCase {
    const char* name;
    const CLSID* classId;
    const IID* iid;
    HRESULT result;
};
// Where class and interface are both unknown, the class decides the answer:
// CLASS_E_CLASSNOTAVAILABLE, not E_NOINTERFACE.
const ClassObjectCase kClassObjectCases[] = {
    {"unknown class", &kUnknownId, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    {"unknown class, unknown interface", &kUnknownId, &kUnknownId, CLASS_E_CLASSNOTAVAILABLE},
    {"the class, unknown interface", &CLSID_QelAutoUpdate, &kUnknownId, E_NOINTERFACE},
    {"the class, its object's interface", &CLSID_QelAutoUpdate, &IID_IQelAutoUpdate,
     E_NOINTERFACE},
    // The proxy/stub's refusal is not passed on: the module's lookup answers last.
    {"the proxy/stub's class, unknown interface", &IID_IQelAutoUpdate, &kUnknownId,
     CLASS_E_CLASSNOTAVAILABLE},
    {"null class", &GUID_NULL, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
};

TEST_F(BadArguments, DllGetClassObject)
{
    for (const ClassObjectCase& row : kClassObjectCases) {
        SCOPED_TRACE(row.name);
        void* out = kGarbage;
        EXPECT_EQ(dll.DllGetClassObject(*row.classId, *row.iid, &out), row.result);
        EXPECT_EQ(out, nullptr);
        // The out-pointer is judged ahead of the identifiers: rows that answered
        // CLASS_E_CLASSNOTAVAILABLE or E_NOINTERFACE a moment ago now give E_POINTER.
        EXPECT_EQ(dll.DllGetClassObject(*row.classId, *row.iid, nullptr), E_POINTER);
    }
    // The same with an interface that a class object does have, so even a request that could
    // succeed is refused for its null out-pointer.
    for (const CLSID* classId : {&CLSID_QelAutoUpdate, &IID_IQelAutoUpdate, &kUnknownId}) {
        EXPECT_EQ(dll.DllGetClassObject(*classId, IID_IClassFactory, nullptr), E_POINTER);
    }
}

TEST_F(BadArguments, ExportsWithoutArgumentsInAnyOrder)
{
    // Unregistering what is not registered, twice, and asking to unload at every step.
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
    EXPECT_EQ(dll.DllUnregisterServer(), S_OK);
    EXPECT_EQ(dll.DllUnregisterServer(), S_OK);
    // The second registration meets the entries of the first and must still succeed; the closing
    // unregister then has to cope with the doubled registration.
    EXPECT_EQ(dll.DllRegisterServer(), S_OK);
    EXPECT_EQ(dll.DllRegisterServer(), S_OK);
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
    EXPECT_EQ(dll.DllUnregisterServer(), S_OK);
}

TEST_F(BadArguments, QueryInterfaceOfFactoryAndObject)
{
    ComRef<IClassFactory> factory = Factory();
    ASSERT_NE(factory.Get(), nullptr);
    ComRef<IDispatch> object = Dispatch();
    ASSERT_NE(object.Get(), nullptr);
    for (IUnknown* target :
         {static_cast<IUnknown*>(factory.Get()), static_cast<IUnknown*>(object.Get())}) {
        void* out = kGarbage;
        EXPECT_EQ(target->QueryInterface(kUnknownId, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        out = kGarbage;
        EXPECT_EQ(target->QueryInterface(IID_NULL, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(target->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        EXPECT_EQ(target->QueryInterface(kUnknownId, nullptr), E_POINTER);
    }
    object.Close();
    factory.Close();
}

TEST_F(BadArguments, CreateInstance)
{
    ComRef<IClassFactory> factory = Factory();
    ASSERT_NE(factory.Get(), nullptr);
    OuterObject outer;
    struct Case {
        const char* name;
        IUnknown* outer;
        const IID* iid;
        HRESULT result;
    };
    const Case cases[] = {
        {"unknown interface", nullptr, &kUnknownId, E_NOINTERFACE},
        {"the factory's interface", nullptr, &IID_IClassFactory, E_NOINTERFACE},
        {"aggregated, asked for its interface", &outer, &IID_IQelAutoUpdate,
         CLASS_E_NOAGGREGATION},
        {"aggregated, asked for IDispatch", &outer, &IID_IDispatch, CLASS_E_NOAGGREGATION},
        {"aggregated, unknown interface", &outer, &kUnknownId, CLASS_E_NOAGGREGATION},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        void* out = kGarbage;
        EXPECT_EQ(factory->CreateInstance(row.outer, *row.iid, &out), row.result);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(factory->CreateInstance(row.outer, *row.iid, nullptr), E_POINTER);
    }
    EXPECT_EQ(outer.count, 1u);  // no reference to the outer object was kept
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Close();
}

TEST_F(BadArguments, TypeInformationRequests)
{
    ComRef<IDispatch> object = Dispatch();
    ASSERT_NE(object.Get(), nullptr);
    EXPECT_EQ(object->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
    object.Close();
}

TEST_F(BadArguments, GetIDsOfNames)
{
    ComRef<IDispatch> object = Dispatch();
    ASSERT_NE(object.Get(), nullptr);
    wchar_t method[] = L"ExecUpdate";
    wchar_t unknown[] = L"NoSuchMember";
    std::vector<LPOLESTR> hundredNames(100, unknown);
    hundredNames[0] = method;
    std::vector<DISPID> hundredIds(100, 0);
    LPOLESTR nullName[] = {nullptr};
    LPOLESTR oneName[] = {method};
    DISPID id = 0;

    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, oneName, 0, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_LT(object->GetIDsOfNames(IID_NULL, hundredNames.data(), 100, LOCALE_USER_DEFAULT,
                                    hundredIds.data()),
              0);
    EXPECT_EQ(hundredIds[0], 2);
    EXPECT_LT(object->GetIDsOfNames(IID_NULL, nullName, 1, LOCALE_USER_DEFAULT, &id), 0);
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, nullptr, 1, LOCALE_USER_DEFAULT, &id), E_POINTER);
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, oneName, 1, LOCALE_USER_DEFAULT, nullptr),
              E_POINTER);
    object.Close();
}

TEST_F(BadArguments, Invoke)
{
    ComRef<IDispatch> object = Dispatch();
    ASSERT_NE(object.Get(), nullptr);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = 7;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    DISPPARAMS oneArgument = {&argument, nullptr, 1, 0};
    DISPPARAMS countWithoutArguments = {nullptr, nullptr, 3, 0};
    // The checks are the type information's: each answer is the one it gives for the same call
    // on the same interface, and the calls that cannot name a method fail.
    ComRef<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Out()), S_OK);
    ComRef<IQelAutoUpdate> instance;
    ASSERT_EQ(object->QueryInterface(IID_IQelAutoUpdate, instance.OutVoid()), S_OK);
    struct Case {
        const char* name;
        DISPID member;
        WORD flags;
        DISPPARAMS* params;
        bool fails;  // whatever the type information makes of the rest
    };
    const Case cases[] = {
        {"an argument too many", 2, DISPATCH_METHOD, &oneArgument, false},
        {"a count without arguments", 2, DISPATCH_METHOD, &countWithoutArguments, false},
        {"no flags", 2, 0, &none, false},
        {"unknown flags", 2, 0x1000, &none, false},
        {"a property put of a method", 2, DISPATCH_PROPERTYPUT, &oneArgument, true},
        {"null parameters", 2, DISPATCH_METHOD, nullptr, true},
        {"unknown member", 99, DISPATCH_METHOD, &none, true},
        {"DISPID_UNKNOWN", DISPID_UNKNOWN, DISPATCH_METHOD, &none, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception = {};
        UINT argumentError = 0;
        const HRESULT hr = object->Invoke(row.member, IID_NULL, LOCALE_USER_DEFAULT, row.flags,
                                          row.params, &result, &exception, &argumentError);
        VariantClear(&result);
        const HRESULT direct = info->Invoke(instance.Get(), row.member, row.flags, row.params, &result,
                                            &exception, &argumentError);
        VariantClear(&result);
        EXPECT_EQ(hr, direct);
        if (row.fails) {
            EXPECT_LT(hr, 0);
        }
    }
    instance.Close();
    info.Close();
    // And the well-formed call still succeeds.
    EXPECT_EQ(object->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                             nullptr, nullptr),
              S_OK);
    object.Close();
}

}  // namespace
