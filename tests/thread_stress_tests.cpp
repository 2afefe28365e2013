// Many apartments use nuvra.dll at once, each on a thread of its own, while other threads ask
// whether it may unload. The run is bounded: every thread stops at its round count or at a
// deadline, whichever comes first.
#include "import_patch.h"
#include "interface/qel_auto_update.h"
#include "common/library_platform.h"
#include "common/loaded_dll.h"
#include "update_control/class_factory.h"
#include "update_control/com_object_cached.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kApartmentThreads = 16;
constexpr int kRoundsPerThread = 2000;
constexpr int kPollerThreads = 2;
constexpr DWORD kDeadlineMilliseconds = 90000;

// Counts the class objects that the DLL makes, as heap blocks of a factory's size taken by its
// code; the other blocks it takes (objects, clean-up nodes, the name cache) differ in size.
class FactoryCount {
public:
    explicit FactoryCount(const LoadedDll& dll)
        : patch(dll.Get(), "msvcrt.dll", "malloc", reinterpret_cast<void*>(&CountingMalloc))
    {
        original = reinterpret_cast<MallocFunction>(patch.Original());
    }
    bool IsCounting() const { return patch.IsApplied(); }
    LONG Made() const { return made; }

private:
    using MallocFunction = void*(__cdecl*)(size_t);
    static void* __cdecl CountingMalloc(size_t size)
    {
        if (size == sizeof(CComObjectCached<CComClassFactory>))
            InterlockedIncrement(&made);
        return original(size);
    }
    static inline MallocFunction original = nullptr;
    static inline volatile LONG made = 0;
    ImportPatch patch;
};

// One round: what a client of each kind does with the class. The first failing step's
// description, or an empty text.
std::string RunRound(const LoadedDll& dll)
{
    ComRef<IClassFactory> factory;
    if (dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, factory.OutVoid()) != S_OK)
        return "DllGetClassObject";
    std::string failure;
    if (factory->LockServer(TRUE) != S_OK)
        failure = "LockServer";
    ComRef<IQelAutoUpdate> object;
    if (failure.empty() &&
        factory->CreateInstance(nullptr, IID_IQelAutoUpdate, object.OutVoid()) != S_OK)
        failure = "CreateInstance";
    if (factory->LockServer(FALSE) != S_OK && failure.empty())
        failure = "LockServer(FALSE)";
    factory.Close();
    if (object.Get() == nullptr)
        return failure;

    ComRef<IDispatch> dispatch;
    if (object->QueryInterface(IID_IDispatch, dispatch.OutVoid()) != S_OK)
        failure = "QueryInterface";
    if (failure.empty() && (object->SetForceUpdateFlag() != S_OK || object->ExecUpdate() != S_OK))
        failure = "methods";
    if (failure.empty()) {
        wchar_t name[] = L"SetForceUpdateFlag";
        LPOLESTR names[] = {name};
        DISPID id = 0;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        if (dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) != S_OK ||
            id != 1)
            failure = "GetIDsOfNames";
        else if (dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                                  nullptr, nullptr, nullptr) != S_OK)
            failure = "Invoke";
    }
    return failure;
}

class ThreadStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll.IsLoaded());
        ASSERT_EQ(dll.RegisterTypeLibrary(), S_OK);  // for the calls by name
    }
    void TearDown() override { UnRegisterTypeLib(LIBID_NUVRALib, 1, 0, 0, kLibraryPlatform); }

    LoadedDll dll;
};

TEST_F(ThreadStress, SixteenApartmentsAndPollersShareOneFactory)
{
    FactoryCount factories(dll);
    ASSERT_TRUE(factories.IsCounting());
    const DWORD deadline = GetTickCount() + kDeadlineMilliseconds;
    std::atomic<int> starting{kApartmentThreads + kPollerThreads};
    std::atomic<bool> working{true};
    std::vector<int> rounds(kApartmentThreads, 0);
    std::vector<std::string> failures(kApartmentThreads);
    std::atomic<long> polls{0};
    std::atomic<long> badPolls{0};

    std::vector<std::thread> threads;
    for (int index = 0; index < kApartmentThreads; ++index) {
        threads.emplace_back([&, index] {
            const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            --starting;
            while (starting.load() > 0) {
            }
            for (int round = 0; round < kRoundsPerThread && failures[index].empty(); ++round) {
                if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
                    failures[index] = "deadline";
                    break;
                }
                failures[index] = RunRound(dll);
                if (failures[index].empty())
                    rounds[index] = round + 1;
            }
            if (SUCCEEDED(joined))
                CoUninitialize();
        });
    }
    for (int index = 0; index < kPollerThreads; ++index) {
        threads.emplace_back([&] {
            --starting;
            while (working.load()) {
                const HRESULT answer = dll.DllCanUnloadNow();
                ++polls;
                if (answer != S_OK && answer != S_FALSE)
                    ++badPolls;
                SwitchToThread();  // asks often, without starving the apartments on a small machine
            }
        });
    }
    for (int index = 0; index < kApartmentThreads; ++index)
        threads[index].join();
    working = false;
    for (size_t index = kApartmentThreads; index < threads.size(); ++index)
        threads[index].join();

    long total = 0;
    for (int index = 0; index < kApartmentThreads; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(failures[index], "");
        EXPECT_EQ(rounds[index], kRoundsPerThread);
        total += rounds[index];
    }
    std::printf("%d apartment threads, %ld of %d rounds done; %d pollers asked DllCanUnloadNow "
                "%ld times; factories made: %ld\n",
                kApartmentThreads, total, kApartmentThreads * kRoundsPerThread, kPollerThreads,
                polls.load(), static_cast<long>(factories.Made()));
    EXPECT_EQ(badPolls.load(), 0);
    EXPECT_EQ(factories.Made(), 1);
    // No lock, no object and no client reference to the factory is left.
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

}  // namespace
