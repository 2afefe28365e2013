// A long-lived host loads and frees nuvra.dll over and over: by hand, and through COM's unloading
// of unused libraries. Each cycle the DLL must really go and come back, and the process must not
// lose handles, memory or TLS slots to it. Each test runs in a process of its own (see
// CMakeLists.txt), so that one test's losses do not show in the other's figures.
#include "dispatch_test_fixtures.h"
#include "import_patch.h"
#include "interface/qel_auto_update.h"
#include "common/loaded_dll.h"
#include "process_figures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kLibraryCycles = 5000;
constexpr int kComCycles = 1000;
constexpr int kBaselineCycle = 100;

// Growth of private memory between the baseline and the end that is not a leak: the heap keeps
// free blocks in its own pieces and the loader its caches, which settle within a few dozen KiB.
// A leak of 64 bytes a cycle crosses it within the 4,900 cycles after the baseline.
constexpr SIZE_T kPrivateMemoryTolerance = 256 * 1024;

bool IsDllMapped()
{
    return GetModuleHandleA("nuvra.dll") != nullptr;
}

// One IQelAutoUpdate through both methods, then released; the results of the three steps.
HRESULT CallBothMethods(ComRef<IQelAutoUpdate> object)
{
    HRESULT hr = object->SetForceUpdateFlag();
    if (SUCCEEDED(hr))
        hr = object->ExecUpdate();
    return hr;
}

// Stand-ins for two of the DLL's imports while a cycle's fault is armed: its next allocation
// fails, and its thread-local slots are counted.
struct ThrowingFault {
    static inline bool failNextAllocation = false;
    static inline int slotsTaken = 0;

    static void* __cdecl Malloc(size_t size)
    {
        if (failNextAllocation) {
            failNextAllocation = false;
            return nullptr;
        }
        return std::malloc(size);
    }
    static DWORD WINAPI TlsAlloc()
    {
        ++slotsTaken;
        return ::TlsAlloc();
    }
};

// The first GetIDsOfNames of a fresh load, with the DLL's first allocation failing: the one the
// type information's clean-up record asks of the run time's nothrow operator new, which throws
// std::bad_alloc inside the DLL and catches it. The call must answer E_OUTOFMEMORY, the
// exception must have reached the run time's per-thread state (whose slot it takes through the
// DLL's TlsAlloc, once in the life of each load), and the next call must find the name.
void FailFirstTypeInformationLoad(const LoadedDll& dll, IDispatch* object)
{
    wchar_t name[] = L"ExecUpdate";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    {
        ImportPatch allocation(dll.Get(), "msvcrt.dll", "malloc",
                               reinterpret_cast<void*>(&ThrowingFault::Malloc));
        ImportPatch slots(dll.Get(), "kernel32.dll", "TlsAlloc",
                          reinterpret_cast<void*>(&ThrowingFault::TlsAlloc));
        ASSERT_TRUE(allocation.IsApplied() && slots.IsApplied());
        ThrowingFault::failNextAllocation = true;
        ThrowingFault::slotsTaken = 0;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id),
                  E_OUTOFMEMORY);
        EXPECT_FALSE(ThrowingFault::failNextAllocation) << "the DLL allocated nothing";
        EXPECT_EQ(ThrowingFault::slotsTaken, 1) << "no exception reached the run time";
        ThrowingFault::failNextAllocation = false;
    }
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 2);
}

// Runs `cycle` the given number of times, reading the figures after the baseline cycle and at the
// end. A cycle answers false to stop the run; progress is printed so that an abort shows where.
struct CycleRun {
    int done = 0;
    ProcessFigures start;
    ProcessFigures baseline;
    ProcessFigures end;

    void Run(int cycles, const std::function<bool(int)>& cycle)
    {
        bool nearlyOutOfSlots = false;
        start = ProcessFigures::Read();
        start.Print("before the first cycle");
        for (int index = 1; index <= cycles; ++index) {
            if (!cycle(index))
                return;
            done = index;
            if (index == kBaselineCycle) {
                baseline = ProcessFigures::Read();
                baseline.Print("after cycle 100");
            } else if (index % 500 == 0 || nearlyOutOfSlots) {
                const DWORD slots = ProcessFigures::CountFreeTlsSlots();
                std::printf("cycle %d, free TLS slots %lu\n", index,
                            static_cast<unsigned long>(slots));
                std::fflush(stdout);
                // From here every cycle is shown, so that an abort names its cycle.
                nearlyOutOfSlots = slots < 200;
            }
        }
        end = ProcessFigures::Read();
        char label[32];
        std::snprintf(label, sizeof(label), "after cycle %d", done);
        end.Print(label);
    }

    void ExpectNoGrowth() const
    {
        // Not one handle a load: the C++ run time's locks in the DLL own no kernel object.
        EXPECT_LE(end.handles, baseline.handles);
        EXPECT_LE(end.privateBytes, baseline.privateBytes + kPrivateMemoryTolerance);
        EXPECT_GE(end.freeTlsSlots, baseline.freeTlsSlots);
    }
};

// Each cycle also throws inside the DLL: a run time that kept something per load of a DLL that
// threw (a semaphore, a slot, its exception reserve) shows in the figures.
TEST(LoadCycles, LoadMakeCallReleaseFreeFiveThousandTimes)
{
    ASSERT_FALSE(IsDllMapped());
    RegisteredTypeLibrary typeLibrary;
    ASSERT_EQ(typeLibrary.result, S_OK);
    const std::string path = LoadedDll::DefaultPath();
    CycleRun run;
    run.Run(kLibraryCycles, [&](int index) {
        SCOPED_TRACE(index);
        {
            LoadedDll dll(path);
            EXPECT_TRUE(dll.IsLoaded()) << "error " << GetLastError();
            if (!dll.IsLoaded())
                return false;
            ComRef<IDispatch> object;
            EXPECT_EQ(dll.CreateInstance(CLSID_QelAutoUpdate, IID_IDispatch, object.OutVoid()),
                      S_OK);
            if (object.Get() == nullptr)
                return false;
            FailFirstTypeInformationLoad(dll, object.Get());
            ComRef<IQelAutoUpdate> control;
            EXPECT_EQ(object->QueryInterface(IID_IQelAutoUpdate, control.OutVoid()), S_OK);
            object.Close();
            if (control.Get() == nullptr)
                return false;
            EXPECT_EQ(CallBothMethods(std::move(control)), S_OK);
            EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
        }
        EXPECT_FALSE(IsDllMapped());
        return !::testing::Test::HasFailure();
    });
    std::printf("%d load/unload cycles done\n", run.done);
    ASSERT_EQ(run.done, kLibraryCycles);
    run.ExpectNoGrowth();
}

// The class registered for COM from the test's folder while the test runs.
class Registered {
public:
    Registered() : result(Call("DllRegisterServer")) {}
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    ~Registered() { Call("DllUnregisterServer"); }
    HRESULT result;

private:
    static HRESULT Call(const char* entry)
    {
        LoadedDll dll;
        if (!dll.IsLoaded())
            return HRESULT_FROM_WIN32(GetLastError());
        return dll.Export<LoadedDll::PlainFunction>(entry)();
    }
};

TEST(LoadCycles, CreateReleaseFreeUnusedThousandTimes)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        Registered registered;
        ASSERT_EQ(registered.result, S_OK);
        ASSERT_FALSE(IsDllMapped());
        CycleRun run;
        run.Run(kComCycles, [&](int index) {
            SCOPED_TRACE(index);
            ComRef<IQelAutoUpdate> object;
            EXPECT_EQ(CoCreateInstance(CLSID_QelAutoUpdate, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IQelAutoUpdate, object.OutVoid()),
                      S_OK);
            if (object.Get() == nullptr)
                return false;
            EXPECT_TRUE(IsDllMapped());
            EXPECT_EQ(CallBothMethods(std::move(object)), S_OK);
            CoFreeUnusedLibrariesEx(0, 0);
            EXPECT_FALSE(IsDllMapped());
            return !::testing::Test::HasFailure();
        });
        std::printf("%d create/free-unused cycles done\n", run.done);
        ASSERT_EQ(run.done, kComCycles);
        run.ExpectNoGrowth();
    }
    CoUninitialize();
}

}  // namespace
