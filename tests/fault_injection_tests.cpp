// Calls into nuvra.dll while one of its registry calls or one of its allocations fails: the
// call number N, for every N that the operation reaches. The failures are injected through the
// DLL's own import table, so the system calls of everyone else stay untouched.
#include "import_patch.h"
#include "interface/qel_auto_update.h"
#include "common/library_platform.h"
#include "common/loaded_dll.h"
#include "outer_object.h"
#include "registry_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Counts the patched calls; the one whose number is failAt fails, and only that one.
struct InjectedFault {
    static inline int calls = 0;
    static inline int failAt = 0;  // 0: none fails

    static inline bool reached = false;

    static bool IsNext() { return failAt != 0 && ++calls == failAt; }
    static void Arm(int number)
    {
        calls = 0;
        failAt = number;
    }
    static void Disarm()
    {
        reached = failAt != 0 && calls >= failAt;
        failAt = 0;
    }
    // Whether the last armed call was reached.
    static bool WasReached() { return reached; }
};

constexpr LONG kInjectedRegistryError = ERROR_ACCESS_DENIED;

// The stand-ins answer as the registry does when it refuses, and otherwise pass the call on.
LONG WINAPI FailingRegCloseKey(HKEY key)
{
    // The key is closed as asked; only the answer says otherwise.
    const LONG result = RegCloseKey(key);
    return InjectedFault::IsNext() ? kInjectedRegistryError : result;
}
LONG WINAPI FailingRegCreateKeyExA(HKEY parent, LPCSTR name, DWORD reserved, LPSTR className,
                                   DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                                   PHKEY created, LPDWORD disposition)
{
    if (InjectedFault::IsNext())
        return kInjectedRegistryError;
    return RegCreateKeyExA(parent, name, reserved, className, options, access, security, created,
                           disposition);
}
LONG WINAPI FailingRegDeleteKeyA(HKEY parent, LPCSTR name)
{
    return InjectedFault::IsNext() ? kInjectedRegistryError : RegDeleteKeyA(parent, name);
}
LONG WINAPI FailingRegDeleteValueA(HKEY key, LPCSTR name)
{
    return InjectedFault::IsNext() ? kInjectedRegistryError : RegDeleteValueA(key, name);
}
LONG WINAPI FailingRegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                                 LPDWORD reserved, LPSTR className, LPDWORD classLength,
                                 PFILETIME written)
{
    if (InjectedFault::IsNext())
        return kInjectedRegistryError;
    return RegEnumKeyExA(key, index, name, nameLength, reserved, className, classLength, written);
}
LONG WINAPI FailingRegOpenKeyExA(HKEY parent, LPCSTR name, DWORD options, REGSAM access,
                                 PHKEY opened)
{
    if (InjectedFault::IsNext())
        return kInjectedRegistryError;
    return RegOpenKeyExA(parent, name, options, access, opened);
}
LONG WINAPI FailingRegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength,
                                    LPDWORD reserved, LPDWORD subKeys, LPDWORD longestSubKey,
                                    LPDWORD longestClass, LPDWORD values, LPDWORD longestValueName,
                                    LPDWORD longestValue, LPDWORD securityBytes,
                                    PFILETIME written)
{
    if (InjectedFault::IsNext())
        return kInjectedRegistryError;
    return RegQueryInfoKeyA(key, className, classLength, reserved, subKeys, longestSubKey,
                            longestClass, values, longestValueName, longestValue, securityBytes,
                            written);
}
LONG WINAPI FailingRegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type,
                                  const BYTE* data, DWORD size)
{
    if (InjectedFault::IsNext())
        return kInjectedRegistryError;
    return RegSetValueExA(key, name, reserved, type, data, size);
}

void* __cdecl FailingMalloc(size_t size)
{
    return InjectedFault::IsNext() ? nullptr : std::malloc(size);
}
void* __cdecl FailingCalloc(size_t count, size_t size)
{
    return InjectedFault::IsNext() ? nullptr : std::calloc(count, size);
}
void* __cdecl FailingRealloc(void* memory, size_t size)
{
    return InjectedFault::IsNext() ? nullptr : std::realloc(memory, size);
}
void* WINAPI FailingCoTaskMemAlloc(SIZE_T size)
{
    return InjectedFault::IsNext() ? nullptr : CoTaskMemAlloc(size);
}
void* WINAPI FailingCoTaskMemRealloc(void* memory, SIZE_T size)
{
    return InjectedFault::IsNext() ? nullptr : CoTaskMemRealloc(memory, size);
}

struct Replacement {
    const char* dll;
    const char* function;
    void* standIn;
};
const Replacement kRegistryCalls[] = {
    {"advapi32.dll", "RegCloseKey", reinterpret_cast<void*>(&FailingRegCloseKey)},
    {"advapi32.dll", "RegCreateKeyExA", reinterpret_cast<void*>(&FailingRegCreateKeyExA)},
    {"advapi32.dll", "RegDeleteKeyA", reinterpret_cast<void*>(&FailingRegDeleteKeyA)},
    {"advapi32.dll", "RegDeleteValueA", reinterpret_cast<void*>(&FailingRegDeleteValueA)},
    {"advapi32.dll", "RegEnumKeyExA", reinterpret_cast<void*>(&FailingRegEnumKeyExA)},
    {"advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&FailingRegOpenKeyExA)},
    {"advapi32.dll", "RegQueryInfoKeyA", reinterpret_cast<void*>(&FailingRegQueryInfoKeyA)},
    {"advapi32.dll", "RegSetValueExA", reinterpret_cast<void*>(&FailingRegSetValueExA)},
};
// The class's script alone writes values: the proxy/stub's part goes through the RPC run time.
const Replacement kValueWrites[] = {
    {"advapi32.dll", "RegSetValueExA", reinterpret_cast<void*>(&FailingRegSetValueExA)},
};
// Every way the DLL's code takes heap memory: the C run time's, and COM's task allocator.
const Replacement kAllocations[] = {
    {"msvcrt.dll", "malloc", reinterpret_cast<void*>(&FailingMalloc)},
    {"msvcrt.dll", "calloc", reinterpret_cast<void*>(&FailingCalloc)},
    {"msvcrt.dll", "realloc", reinterpret_cast<void*>(&FailingRealloc)},
    {"ole32.dll", "CoTaskMemAlloc", reinterpret_cast<void*>(&FailingCoTaskMemAlloc)},
    {"ole32.dll", "CoTaskMemRealloc", reinterpret_cast<void*>(&FailingCoTaskMemRealloc)},
};

// The stand-ins in the DLL's import table while in scope. Imports the DLL does not have are
// skipped; `applied` says how many it has.
class StandIns {
public:
    template <size_t count>
    StandIns(const LoadedDll& dll, const Replacement (&replacements)[count])
    {
        for (const Replacement& replacement : replacements) {
            patches.push_back(std::make_unique<ImportPatch>(dll.Get(), replacement.dll,
                                                            replacement.function,
                                                            replacement.standIn));
            applied += patches.back()->IsApplied() ? 1 : 0;
        }
    }
    int applied = 0;

private:
    std::vector<std::unique_ptr<ImportPatch>> patches;
};

// One call into the DLL with call number n failing. An exception that leaves the DLL is a
// failure of the test, and is reported as E_UNEXPECTED.
HRESULT WithFault(int n, const std::function<HRESULT()>& call)
{
    InjectedFault::Arm(n);
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = call();
    } catch (...) {
        ADD_FAILURE() << "an exception left the DLL with call " << n << " failing";
    }
    InjectedFault::Disarm();
    return hr;
}

// Runs `trial` for n = 1, 2, ... until the operation no longer reaches call n; a trial answers
// false to stop early. Returns the number of faults injected.
int ForEveryCall(const std::function<bool(int n)>& trial)
{
    constexpr int kMostCalls = 5000;
    int n = 1;
    for (; n <= kMostCalls; ++n) {
        if (!trial(n) || ::testing::Test::HasFatalFailure())
            break;
        if (!InjectedFault::WasReached())
            break;
    }
    EXPECT_LT(n, kMostCalls) << "the operation did not come to an end";
    return n - 1;
}

// How the calls with a fault answered: with a failure, or with success where the fault was one
// the operation passes over.
struct FaultTally {
    int failed = 0;
    int absorbed = 0;

    void Print(const char* operation, int injected) const
    {
        std::printf("%s: %d faults injected (N = 1..%d); %d answered a failure, %d were absorbed "
                    "and the call succeeded whole\n",
                    operation, injected, injected, failed, absorbed);
        std::fflush(stdout);
        EXPECT_GT(failed, 0);
    }
};

// --- Registry faults ---------------------------------------------------------------------------

class RegistryFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll.IsLoaded());
        dll.DllUnregisterServer();
        clean = DumpTrees(kClassTrees);
        cleanProxyStub = DumpTrees(kProxyStubTrees);
        ASSERT_EQ(dll.DllRegisterServer(), S_OK);
        registered = DumpTrees(kClassTrees);
        ASSERT_FALSE(registered.empty());
        ASSERT_EQ(dll.DllUnregisterServer(), S_OK);
        ASSERT_EQ(DumpTrees(kClassTrees), clean);
    }
    void TearDown() override { dll.DllUnregisterServer(); }

    // A registration that answered S_OK wrote everything; one that failed took it all back.
    void ExpectWholeOrTakenBack(HRESULT hr)
    {
        const RegistryDump after = DumpTrees(kClassTrees);
        if (hr == S_OK) {
            EXPECT_EQ(after, registered) << DumpDifference(registered, after);
        } else {
            EXPECT_LT(hr, 0);
            EXPECT_EQ(after, clean) << DumpDifference(clean, after);
        }
    }

    LoadedDll dll;
    RegistryDump clean;
    RegistryDump cleanProxyStub;
    RegistryDump registered;
};

TEST_F(RegistryFaults, EveryFailingCallOfRegistrationIsReportedAndTakenBack)
{
    StandIns standIns(dll, kRegistryCalls);
    ASSERT_EQ(standIns.applied, 8);
    FaultTally tally;
    const int injected = ForEveryCall([&](int n) {
        SCOPED_TRACE(n);
        dll.DllUnregisterServer();
        EXPECT_EQ(DumpTrees(kClassTrees), clean);
        const HRESULT hr = WithFault(n, [&] { return dll.DllRegisterServer(); });
        if (!InjectedFault::WasReached()) {
            EXPECT_EQ(hr, S_OK);
            return true;
        }
        // A refusal the registration may pass over is the removal of a key that is not there.
        ExpectWholeOrTakenBack(hr);
        if (hr == S_OK) {
            ++tally.absorbed;
        } else {
            ++tally.failed;
            // Registered first, by the RPC run time, and taken back with the class's part.
            const RegistryDump proxyStub = DumpTrees(kProxyStubTrees);
            EXPECT_EQ(proxyStub, cleanProxyStub) << DumpDifference(cleanProxyStub, proxyStub);
        }
        return true;
    });
    tally.Print("DllRegisterServer, registry call N fails", injected);
    // And with the registry working again, it registers.
    EXPECT_EQ(dll.DllRegisterServer(), S_OK);
    EXPECT_EQ(DumpTrees(kClassTrees), registered);
}

// The proxy/stub's keys that were there before a registration whose class part fails stay, with
// what they hold; those it made go.
struct ProxyStubBefore {
    const char* state;
    const char* removedBefore;  // the key of kProxyStubTrees removed after a registration, or null
    bool registeredBefore;
    bool unreadableBefore;      // the first look at HKCR\Interface is refused
};

// Refuses the first opening of HKCR\Interface while armed, as for a caller without the right to
// read it; every other opening goes through.
struct InterfaceRefusal {
    static inline bool armed = false;
};
LONG WINAPI RefusingInterfaceRegOpenKeyExA(HKEY parent, LPCSTR name, DWORD options,
                                           REGSAM access, PHKEY opened)
{
    if (InterfaceRefusal::armed && parent == HKEY_CLASSES_ROOT && name != nullptr &&
        lstrcmpiA(name, "Interface") == 0) {
        InterfaceRefusal::armed = false;
        return ERROR_ACCESS_DENIED;
    }
    return RegOpenKeyExA(parent, name, options, access, opened);
}
const Replacement kRefusedInterfaceRead[] = {
    {"advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&RefusingInterfaceRegOpenKeyExA)},
};

TEST_F(RegistryFaults, FailedClassPartTakesBackOnlyTheProxyStubKeysItMade)
{
    const ProxyStubBefore cases[] = {
        {"neither key", nullptr, false, false},
        {"both keys", nullptr, true, false},
        {"the interface key only", kProxyStubTrees[1].path, true, false},
        {"the proxy/stub class key only", kProxyStubTrees[0].path, true, false},
        // A key that could not be looked at counts as there: it is never removed.
        {"both keys, the interface key unreadable", nullptr, true, true},
    };
    for (const ProxyStubBefore& row : cases) {
        SCOPED_TRACE(row.state);
        dll.DllUnregisterServer();
        if (row.registeredBefore) {
            ASSERT_EQ(dll.DllRegisterServer(), S_OK);
            for (const RegistryTree& tree : kClassTrees)
                RegDeleteTreeA(HKEY_CLASSES_ROOT, tree.path);
            for (const RegistryTree& tree : kClassTrees)
                RegDeleteKeyA(HKEY_CLASSES_ROOT, tree.path);
        }
        if (row.removedBefore != nullptr) {
            RegDeleteTreeA(HKEY_CLASSES_ROOT, row.removedBefore);
            RegDeleteKeyA(HKEY_CLASSES_ROOT, row.removedBefore);
        }
        ASSERT_EQ(DumpTrees(kClassTrees), clean);
        const RegistryDump before = DumpTrees(kProxyStubTrees);
        {
            StandIns standIns(dll, kValueWrites);
            StandIns refusal(dll, kRefusedInterfaceRead);
            InterfaceRefusal::armed = row.unreadableBefore;
            // The first value the class's script writes: the proxy/stub's part is done by then.
            const HRESULT hr = WithFault(1, [&] { return dll.DllRegisterServer(); });
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(kInjectedRegistryError));
            EXPECT_FALSE(InterfaceRefusal::armed);
            InterfaceRefusal::armed = false;
        }
        EXPECT_EQ(DumpTrees(kClassTrees), clean);
        const RegistryDump after = DumpTrees(kProxyStubTrees);
        EXPECT_EQ(after, before) << DumpDifference(before, after);
    }
}

TEST_F(RegistryFaults, EveryFailingCallOfUnregistrationIsReportedAndKeepsWhatWasRemoved)
{
    StandIns standIns(dll, kRegistryCalls);
    ASSERT_EQ(standIns.applied, 8);
    FaultTally tally;
    const int injected = ForEveryCall([&](int n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(dll.DllRegisterServer(), S_OK);
        EXPECT_EQ(DumpTrees(kClassTrees), registered);
        const HRESULT hr = WithFault(n, [&] { return dll.DllUnregisterServer(); });
        const RegistryDump after = DumpTrees(kClassTrees);
        if (!InjectedFault::WasReached() || hr == S_OK) {
            tally.absorbed += InjectedFault::WasReached() ? 1 : 0;
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(after, clean) << DumpDifference(clean, after);
            return true;
        }
        ++tally.failed;
        EXPECT_LT(hr, 0);
        // Nothing came back and nothing new was written: what is left was there before.
        EXPECT_TRUE(IsSubsetOf(after, registered)) << DumpDifference(registered, after);
        // A second run, with the registry working, removes the rest.
        EXPECT_EQ(dll.DllUnregisterServer(), S_OK);
        EXPECT_EQ(DumpTrees(kClassTrees), clean);
        return true;
    });
    tally.Print("DllUnregisterServer, registry call N fails", injected);
}

// --- Allocation faults -------------------------------------------------------------------------

// The answer to a call whose allocation failed: E_OUTOFMEMORY, or S_OK where the behaviour is to
// go on without what could not be had.
void ExpectOutOfMemoryOrSuccess(HRESULT hr, FaultTally& tally)
{
    if (hr == S_OK) {
        tally.absorbed += InjectedFault::WasReached() ? 1 : 0;
        return;
    }
    ++tally.failed;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
}

ComRef<IClassFactory> GetFactory(const LoadedDll& dll)
{
    ComRef<IClassFactory> factory;
    EXPECT_EQ(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, factory.OutVoid()),
              S_OK);
    return factory;
}

TEST(AllocationFaults, ObjectCreation)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    ComRef<IClassFactory> factory = GetFactory(dll);
    ASSERT_NE(factory.Get(), nullptr);
    StandIns standIns(dll, kAllocations);
    ASSERT_GT(standIns.applied, 0);
    OuterObject outer;
    struct Creation {
        const char* name;
        IUnknown* outer;
        const IID* iid;
    };
    const Creation creations[] = {
        {"IClassFactory::CreateInstance, allocation N fails", nullptr, &IID_IQelAutoUpdate},
        {"IClassFactory::CreateInstance aggregated, allocation N fails", &outer, &IID_IUnknown},
    };
    for (const Creation& creation : creations) {
        SCOPED_TRACE(creation.name);
        FaultTally tally;
        const int injected = ForEveryCall([&](int n) {
            SCOPED_TRACE(n);
            void* object = reinterpret_cast<void*>(0x1234);
            const HRESULT hr = WithFault(n, [&] {
                return factory->CreateInstance(creation.outer, *creation.iid, &object);
            });
            ExpectOutOfMemoryOrSuccess(hr, tally);
            if (hr == S_OK) {
                static_cast<IUnknown*>(object)->Release();
            } else {
                EXPECT_EQ(object, nullptr);
            }
            EXPECT_EQ(outer.count, 1u);  // no reference to the outer object was kept
            return true;
        });
        tally.Print(creation.name, injected);
    }
    factory.Close();
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

TEST(AllocationFaults, ClassObjectCreation)
{
    FaultTally tally;
    const int injected = ForEveryCall([&](int n) {
        SCOPED_TRACE(n);
        LoadedDll dll;  // a fresh module: the class object is made once per load
        EXPECT_TRUE(dll.IsLoaded());
        if (!dll.IsLoaded())
            return false;
        StandIns standIns(dll, kAllocations);
        void* factory = reinterpret_cast<void*>(0x1234);
        const HRESULT hr = WithFault(n, [&] {
            return dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, &factory);
        });
        ExpectOutOfMemoryOrSuccess(hr, tally);
        if (hr == S_OK) {
            static_cast<IUnknown*>(factory)->Release();
        } else {
            EXPECT_EQ(factory, nullptr);
        }
        EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
        // Allocations work again: the same request succeeds and makes objects.
        ComRef<IClassFactory> again = GetFactory(dll);
        EXPECT_NE(again.Get(), nullptr);
        if (again.Get() != nullptr) {
            ComRef<IUnknown> object;
            EXPECT_EQ(again->CreateInstance(nullptr, IID_IUnknown, object.OutVoid()), S_OK);
            object.Close();
            again.Close();
        }
        EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
        return true;
    });
    tally.Print("DllGetClassObject (first request), allocation N fails", injected);
}

// The registered type library, for the automation calls, while the fixture lives.
class AutomationAllocationFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadedDll dll;
        ASSERT_TRUE(dll.IsLoaded());
        ASSERT_EQ(dll.RegisterTypeLibrary(), S_OK);
    }
    void TearDown() override { UnRegisterTypeLib(LIBID_NUVRALib, 1, 0, 0, kLibraryPlatform); }
};

TEST_F(AutomationAllocationFaults, FirstCallLoadsTypeInformationAndNameCache)
{
    FaultTally tally;
    const int injected = ForEveryCall([&](int n) {
        SCOPED_TRACE(n);
        auto dll = std::make_unique<LoadedDll>();  // a fresh module: nothing loaded yet
        EXPECT_TRUE(dll->IsLoaded());
        if (!dll->IsLoaded())
            return false;
        IDispatch* object = nullptr;
        EXPECT_EQ(dll->CreateInstance(CLSID_QelAutoUpdate, IID_IDispatch,
                                      reinterpret_cast<void**>(&object)),
                  S_OK);
        if (object == nullptr)
            return false;
        wchar_t name[] = L"ExecUpdate";
        LPOLESTR names[] = {name};
        DISPID id = 0;
        HRESULT hr = E_FAIL;
        {
            StandIns standIns(*dll, kAllocations);
            hr = WithFault(n, [&] {
                return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
            });
        }
        ExpectOutOfMemoryOrSuccess(hr, tally);
        if (hr == S_OK) {
            EXPECT_EQ(id, 2);
        }

        // Allocations work again: the call succeeds, and Invoke with it.
        id = 0;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, 2);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        EXPECT_EQ(object->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                                 nullptr, nullptr, nullptr),
                  S_OK);

        // The module's reference to the type information goes when the module does.
        ITypeInfo* info = nullptr;
        EXPECT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
        object->Release();
        if (info == nullptr)
            return false;
        info->AddRef();
        const ULONG heldWithModule = info->Release();
        EXPECT_EQ(dll->DllCanUnloadNow(), S_OK);
        dll.reset();
        info->AddRef();
        const ULONG heldAfterUnload = info->Release();
        info->Release();
        EXPECT_EQ(heldAfterUnload + 1, heldWithModule) << "the module kept its reference";
        return true;
    });
    tally.Print("first GetIDsOfNames (type information and name cache), allocation N fails",
                injected);
}

TEST_F(RegistryFaults, EveryFailingAllocationOfRegistrationIsReportedAndTakenBack)
{
    StandIns standIns(dll, kAllocations);
    ASSERT_GT(standIns.applied, 0);
    FaultTally tally;
    const int injected = ForEveryCall([&](int n) {
        SCOPED_TRACE(n);
        dll.DllUnregisterServer();
        const HRESULT hr = WithFault(n, [&] { return dll.DllRegisterServer(); });
        ExpectOutOfMemoryOrSuccess(hr, tally);
        ExpectWholeOrTakenBack(hr);
        // Allocations work again: the registration succeeds.
        EXPECT_EQ(dll.DllRegisterServer(), S_OK);
        EXPECT_EQ(DumpTrees(kClassTrees), registered);
        return true;
    });
    tally.Print("DllRegisterServer, allocation N fails", injected);
}

}  // namespace
