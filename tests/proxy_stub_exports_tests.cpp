// The proxy/stub's turns in the exports of the real DLL.
#include "import_patch.h"
#include "common/loaded_dll.h"

#include "interface/identifiers.h"

#include <gtest/gtest.h>

namespace {

// Checks who answers DllGetClassObject in the loaded DLL: the module's own object map or the run
// time's proxy/stub factory. A class id in the map is settled there, even when the requested
// interface is refused; other ids go to the run time, and if it refuses, the caller gets
// CLASS_E_CLASSNOTAVAILABLE and a null target. The routing test patches the DLL's import table to
// count the calls to the run time. Tests that request factories end by asking DllCanUnloadNow,
// which shows whether a reference was left behind.
const CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// A non-null marker placed in out pointers before a call, so that a target set to null can be told
// from one never written. It must not be dereferenced.
void* const kGarbage = reinterpret_cast<void*>(static_cast<INT_PTR>(0x5A5A5A5A));

// Stands in for the run time's NdrDllGetClassObject in the DLL's import table: counts the calls
// and passes each on.
using NdrGetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**, const void*,
                                                   const CLSID*, void*);
// Has to be filled from the patch before the DLL is asked for an id outside its map, because the
// counting function calls through it.
NdrGetClassObjectFunction OriginalNdrGetClassObject = nullptr;
int NdrGetClassObjectCalls = 0;

HRESULT WINAPI CountingNdrGetClassObject(REFCLSID classId, REFIID riid, void** out,
                                         const void* proxyFiles, const CLSID* proxyClassId,
                                         void* factoryBuffer)
{
    ++NdrGetClassObjectCalls;
    return OriginalNdrGetClassObject(classId, riid, out, proxyFiles, proxyClassId, factoryBuffer);
}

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
    again.Close();
    unknown.Close();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);

    factory.Close();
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
    // A refused request must not leave a reference behind, or the DLL could never unload.
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(ProxyStubExports, OnlyClassIdsOutsideTheObjectMapAskTheRunTime)
{
    ImportPatch patch(dll.Get(), "rpcrt4.dll", "NdrDllGetClassObject",
                      reinterpret_cast<void*>(CountingNdrGetClassObject));
    ASSERT_TRUE(patch.IsApplied());
    OriginalNdrGetClassObject = reinterpret_cast<NdrGetClassObjectFunction>(patch.Original());

    struct RouteCase { const char* name; const CLSID* classId; const IID* iid; HRESULT result;
                       int runTimeCalls; };
    const RouteCase kRoutes[] = {
        {"class, IClassFactory", &CLSID_QelAutoUpdate, &IID_IClassFactory, S_OK, 0},
        {"class, cached, IUnknown", &CLSID_QelAutoUpdate, &IID_IUnknown, S_OK, 0},
        {"class, IDispatch", &CLSID_QelAutoUpdate, &IID_IDispatch, E_NOINTERFACE, 0},
        {"interface id, IPSFactoryBuffer", &IID_IQelAutoUpdate, &IID_IPSFactoryBuffer, S_OK, 1},
        {"interface id, IClassFactory", &IID_IQelAutoUpdate, &IID_IClassFactory,
         CLASS_E_CLASSNOTAVAILABLE, 1},
        {"unknown class, IClassFactory", &kUnknownClass, &IID_IClassFactory,
         CLASS_E_CLASSNOTAVAILABLE, 1},
    };
    for (const RouteCase& row : kRoutes) {
        SCOPED_TRACE(row.name);
        NdrGetClassObjectCalls = 0;
        IUnknown* out = static_cast<IUnknown*>(kGarbage);
        EXPECT_EQ(dll.DllGetClassObject(*row.classId, *row.iid, reinterpret_cast<void**>(&out)),
                  row.result);
        EXPECT_EQ(NdrGetClassObjectCalls, row.runTimeCalls);
        EXPECT_EQ(out == nullptr, FAILED(row.result));
        if (out != nullptr && out != kGarbage)
            out->Release();
    }
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST_F(ProxyStubExports, NullOutPointerIsRefusedForEveryClass)
{
    // One id for each way a request can go: to the run time's factory, to the object map, and to
    // neither. The same E_POINTER for all of them shows that the null target is refused whatever
    // the class.
    const CLSID* kClasses[] = {&IID_IQelAutoUpdate, &CLSID_QelAutoUpdate, &kUnknownClass};
    for (const CLSID* classId : kClasses) {
        EXPECT_EQ(dll.DllGetClassObject(*classId, IID_IPSFactoryBuffer, nullptr), E_POINTER);
        EXPECT_EQ(dll.DllGetClassObject(*classId, IID_IClassFactory, nullptr), E_POINTER);
    }
}

}  // namespace
