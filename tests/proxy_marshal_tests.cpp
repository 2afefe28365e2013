// IQelAutoUpdate between two single-threaded apartments, through the DLL's proxy/stub.
#include "common/apartment_thread.h"
#include "common/library_platform.h"
#include "common/loaded_dll.h"

#include "interface/qel_auto_update.h"

#include <gtest/gtest.h>

namespace {

// Counts the calls that reach each of its own slots and notes the thread they ran on.
class CountingUpdate : public IQelAutoUpdate {
public:
    // Kept outside the object, because the test reads the numbers from its own thread while the
    // object lives in another apartment and deletes itself on the last Release.
    struct Counts {
        volatile LONG forceCalls = 0;
        volatile LONG execCalls = 0;
        volatile DWORD callingThread = 0;
    };

    // The count starts at one, and that reference belongs to whoever called new; the factory
    // lambda passes it on through its out pointer.
    explicit CountingUpdate(Counts* counts) : references(1), counts(counts) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        // One pointer serves all three ids, since IQelAutoUpdate extends IDispatch, which extends
        // IUnknown. Refusing other ids matters too: COM asks for IMarshal first, and E_NOINTERFACE
        // makes it fall back to standard marshaling, which is what these tests are about.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID_IQelAutoUpdate)) {
            *out = static_cast<IQelAutoUpdate*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        LONG left = InterlockedDecrement(&references);
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    // Routes dispatch ids 1 and 2 to the vtable methods, so a call that comes in through IDispatch
    // moves the same counters as a direct one. The arguments and the result variant are left
    // untouched.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override
    {
        if (member == 1)
            return SetForceUpdateFlag();
        if (member == 2)
            return ExecUpdate();
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE SetForceUpdateFlag() override
    {
        InterlockedIncrement(&counts->forceCalls);
        counts->callingThread = GetCurrentThreadId();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecUpdate() override
    {
        InterlockedIncrement(&counts->execCalls);
        counts->callingThread = GetCurrentThreadId();
        return S_OK;
    }

private:
    virtual ~CountingUpdate() = default;
    volatile LONG references;
    Counts* counts;
};

class CrossApartment : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_TRUE(dll.IsLoaded());
        if (withTypeLibrary) {
            // Registering the library names the type-library marshaler for the interface,
            // so the proxy/stub is registered after it.
            ASSERT_EQ(dll.RegisterTypeLibrary(), S_OK);
            typeLibraryRegistered = true;
        }
        ASSERT_EQ(dll.DllRegisterServer(), S_OK);
    }
    void TearDown() override
    {
        dll.DllUnregisterServer();
        if (typeLibraryRegistered)
            UnRegisterTypeLib(LIBID_NUVRALib, 1, 0, 0, kLibraryPlatform);
        CoUninitialize();
    }

    // The interface's proxy/stub class is the DLL's, and the proxy COM built uses its vtable.
    void ExpectOurProxy(IQelAutoUpdate* proxy)
    {
        CLSID proxyClass = {};
        EXPECT_EQ(CoGetPSClsid(IID_IQelAutoUpdate, &proxyClass), S_OK);
        // The interface id doubles as the class id of its proxy/stub.
        EXPECT_TRUE(IsEqualCLSID(proxyClass, IID_IQelAutoUpdate));
        // An interface pointer points at the object's vtable pointer, so one dereference gives the
        // vtable's address. It lies inside the DLL only if COM built the proxy from the DLL's
        // tables.
        EXPECT_TRUE(dll.Contains(*reinterpret_cast<void**>(proxy)));
        // The run time's factory for the interface is in use while the proxy lives.
        EXPECT_EQ(dll.DllCanUnloadNow(), S_FALSE);
    }

    // The object that `server` made, as the proxy that COM builds for this apartment; null when
    // it could not be had.
    ComRef<IQelAutoUpdate> UnmarshalOurProxy(ApartmentThread& server)
    {
        // Fatal assertions work only in functions that return void, so failures here are recorded
        // and the caller has to check the result for null before using it.
        ComRef<IQelAutoUpdate> proxy;
        EXPECT_EQ(server.Result(), S_OK);
        EXPECT_EQ(server.Unmarshal(proxy.OutVoid()), S_OK);
        if (proxy.Get() != nullptr)
            ExpectOurProxy(proxy.Get());
        return proxy;
    }

    LoadedDll dll;
    bool withTypeLibrary = false;
    bool typeLibraryRegistered = false;
};

// The update class's Invoke reads the registered type library.
class CrossApartmentWithTypeLibrary : public CrossApartment {
protected:
    // The fixture is constructed before SetUp runs, so setting the flag here is early enough for
    // SetUp to see it.
    CrossApartmentWithTypeLibrary() { withTypeLibrary = true; }
};

TEST_F(CrossApartment, EveryMethodReachesTheObjectOnItsOwnThread)
{
    CountingUpdate::Counts counts;
    ApartmentThread server(
        [&](IUnknown** object) {
            *object = new CountingUpdate(&counts);
            return S_OK;
        },
        IID_IQelAutoUpdate);
    ComRef<IQelAutoUpdate> proxy = UnmarshalOurProxy(server);
    ASSERT_NE(proxy.Get(), nullptr);

    EXPECT_EQ(proxy->SetForceUpdateFlag(), S_OK);
    EXPECT_EQ(counts.forceCalls, 1);
    EXPECT_EQ(counts.execCalls, 0);
    EXPECT_NE(counts.callingThread, GetCurrentThreadId());
    EXPECT_EQ(proxy->ExecUpdate(), S_OK);
    EXPECT_EQ(counts.forceCalls, 1);
    EXPECT_EQ(counts.execCalls, 1);

    // The IDispatch slots go through the system's IDispatch proxy.
    UINT typeInfoCount = 0;
    EXPECT_EQ(proxy->GetTypeInfoCount(&typeInfoCount), S_OK);
    EXPECT_EQ(typeInfoCount, 1u);
    DISPPARAMS noArguments = {};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(proxy->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &noArguments, &result, nullptr,
                            nullptr),
              S_OK);
    EXPECT_EQ(counts.execCalls, 2);
    EXPECT_EQ(proxy->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &noArguments, &result, nullptr,
                            nullptr),
              S_OK);
    EXPECT_EQ(counts.forceCalls, 2);

    proxy.Close();
}

TEST_F(CrossApartmentWithTypeLibrary, TheUpdateClassAnswersEveryMethodThroughTheProxy)
{
    ApartmentThread server(
        [this](IUnknown** object) {
            return dll.CreateInstance(CLSID_QelAutoUpdate, IID_IUnknown,
                                      reinterpret_cast<void**>(object));
        },
        IID_IQelAutoUpdate);
    ComRef<IQelAutoUpdate> proxy = UnmarshalOurProxy(server);
    ASSERT_NE(proxy.Get(), nullptr);

    EXPECT_EQ(proxy->SetForceUpdateFlag(), S_OK);
    EXPECT_EQ(proxy->ExecUpdate(), S_OK);

    UINT typeInfoCount = 0;
    EXPECT_EQ(proxy->GetTypeInfoCount(&typeInfoCount), S_OK);
    EXPECT_EQ(typeInfoCount, 1u);
    struct InvokeCase { const wchar_t* name; DISPID id; };
    const InvokeCase kMethods[] = {{L"SetForceUpdateFlag", 1}, {L"ExecUpdate", 2}};
    for (const InvokeCase& row : kMethods) {
        SCOPED_TRACE(row.id);
        DISPID found = DISPID_UNKNOWN;
        LPOLESTR name = const_cast<LPOLESTR>(row.name);
        EXPECT_EQ(proxy->GetIDsOfNames(IID_NULL, &name, 1, 0, &found), S_OK);
        EXPECT_EQ(found, row.id);
        DISPPARAMS noArguments = {};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(proxy->Invoke(row.id, IID_NULL, 0, DISPATCH_METHOD, &noArguments, &result,
                                nullptr, nullptr),
                  S_OK);
        VariantClear(&result);
    }
    proxy.Close();
}

}  // namespace
