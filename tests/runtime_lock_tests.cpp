// The module's own locks for the C++ run time (module/runtime/locks.cpp), driven through a fixture
// DLL linked as nuvra.dll is: the semaphore calls that the run time makes through the module's
// slots keep a semaphore's rules, the module's own code still reaches the system's functions,
// exceptions thrown on many threads at once all arrive while the unwinder's frame table is
// locked and unlocked under them, and a library that threw
// leaves no handle or TLS slot behind when it is freed.
#include "common/kernel_handle.h"
#include "common/loaded_dll.h"
#include "process_figures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using ThrowAndCatchFunction = int (*)(int);
using CreateFunction = HANDLE (*)(LONG, LONG, const wchar_t*);
using WaitFunction = DWORD (*)(HANDLE, DWORD);
using ReleaseFunction = BOOL (*)(HANDLE, LONG, LONG*);
using LastErrorFunction = DWORD (*)();
using SystemCreateFunction = HANDLE (*)(LONG, LONG);
using SystemReleaseFunction = BOOL (*)(HANDLE, LONG);

std::string FixturePath()
{
    return LoadedDll::ProgramFolder() + "runtime_lock_module.dll";
}

// The fixture's exports, from a load of its own for each test.
struct LockModule {
    LoadedDll dll{FixturePath()};
    ThrowAndCatchFunction throwAndCatch = dll.Export<ThrowAndCatchFunction>("ThrowAndCatch");
    // Through the run time's slots.
    CreateFunction create = dll.Export<CreateFunction>("RunTimeCreateSemaphore");
    WaitFunction wait = dll.Export<WaitFunction>("RunTimeWait");
    ReleaseFunction release = dll.Export<ReleaseFunction>("RunTimeRelease");
    // As the module's own code calls them.
    SystemCreateFunction moduleCreate = dll.Export<SystemCreateFunction>("ModuleCreateSemaphore");
    WaitFunction moduleWait = dll.Export<WaitFunction>("ModuleWait");
    SystemReleaseFunction moduleRelease = dll.Export<SystemReleaseFunction>("ModuleRelease");
    LastErrorFunction lastError = dll.Export<LastErrorFunction>("ModuleLastError");

    bool IsComplete() const
    {
        return dll.IsLoaded() && throwAndCatch && create && wait && release && moduleCreate &&
               moduleWait && moduleRelease && lastError;
    }
};

// One step on a semaphore made with an initial count of 0 and a maximum of 2: a wait of no time,
// a wait of 20 ms, or a release of `count`, and what it answers.
struct SemaphoreStep {
    enum Kind { kWait, kWaitBriefly, kRelease } kind;
    LONG count;
    DWORD result;       // the wait's result, or the release's BOOL
    LONG previous;      // a successful release's previous count
    DWORD lastError;    // after a refused release
};

const SemaphoreStep kSemaphoreSteps[] = {
    {SemaphoreStep::kWait, 0, WAIT_TIMEOUT, 0, 0},
    {SemaphoreStep::kWaitBriefly, 0, WAIT_TIMEOUT, 0, 0},
    {SemaphoreStep::kRelease, 1, TRUE, 0, 0},
    {SemaphoreStep::kWait, 0, WAIT_OBJECT_0, 0, 0},
    {SemaphoreStep::kWait, 0, WAIT_TIMEOUT, 0, 0},
    {SemaphoreStep::kRelease, 3, FALSE, 0, ERROR_TOO_MANY_POSTS},
    {SemaphoreStep::kRelease, 2, TRUE, 0, 0},
    {SemaphoreStep::kRelease, 1, FALSE, 0, ERROR_TOO_MANY_POSTS},
    {SemaphoreStep::kWait, 0, WAIT_OBJECT_0, 0, 0},
    {SemaphoreStep::kRelease, 1, TRUE, 1, 0},
    {SemaphoreStep::kWaitBriefly, 0, WAIT_OBJECT_0, 0, 0},
    {SemaphoreStep::kWait, 0, WAIT_OBJECT_0, 0, 0},
    {SemaphoreStep::kWait, 0, WAIT_TIMEOUT, 0, 0},
};

TEST(RuntimeLocks, SemaphoreCountsWaitsAndReleasesUpToItsMaximum)
{
    LockModule module;
    ASSERT_TRUE(module.IsComplete()) << "error " << GetLastError();
    HANDLE semaphore = module.create(0, 2, nullptr);
    ASSERT_NE(semaphore, nullptr);
    int row = 0;
    for (const SemaphoreStep& step : kSemaphoreSteps) {
        SCOPED_TRACE(row++);
        if (step.kind != SemaphoreStep::kRelease) {
            const DWORD milliseconds = step.kind == SemaphoreStep::kWait ? 0 : 20;
            EXPECT_EQ(module.wait(semaphore, milliseconds), step.result);
            continue;
        }
        LONG previous = -1;
        const BOOL released = module.release(semaphore, step.count, &previous);
        EXPECT_EQ(static_cast<DWORD>(released), step.result);
        if (released)
            EXPECT_EQ(previous, step.previous);
        else
            EXPECT_EQ(module.lastError(), step.lastError);
    }
}

TEST(RuntimeLocks, RefusesWhatItCannotBeAndHandlesNotItsOwn)
{
    LockModule module;
    ASSERT_TRUE(module.IsComplete()) << "error " << GetLastError();
    EXPECT_EQ(module.create(0, 1, L"named"), nullptr);
    EXPECT_EQ(module.lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(module.create(2, 1, nullptr), nullptr);
    EXPECT_EQ(module.lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A handle of the system's is never taken for one of the module's count words.
    const ObjectHandle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    ASSERT_TRUE(event.IsOpen());
    EXPECT_EQ(module.wait(event.Get(), INFINITE), WAIT_FAILED);
    EXPECT_EQ(module.lastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(module.release(event.Get(), 1, nullptr));
    EXPECT_EQ(module.lastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The module's own waits and semaphores are the system's: a real event answers, and a semaphore
// the module makes is a kernel handle that the system's functions accept, not a count word.
TEST(RuntimeLocks, ModuleCodeReachesTheSystemsFunctions)
{
    LockModule module;
    ASSERT_TRUE(module.IsComplete()) << "error " << GetLastError();
    const ObjectHandle signalled(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    const ObjectHandle unsignalled(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(signalled.IsOpen());
    ASSERT_TRUE(unsignalled.IsOpen());
    EXPECT_EQ(module.moduleWait(signalled.Get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(module.moduleWait(unsignalled.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    HANDLE semaphore = module.moduleCreate(0, 1);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_TRUE(module.moduleRelease(semaphore, 1));
    LONG previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));  // already at its maximum
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(module.moduleWait(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(semaphore));  // the system's own call takes it: a kernel handle
}

// A waiter on an empty semaphore passes once another thread releases it, and not before.
TEST(RuntimeLocks, WaiterPassesWhenAnotherThreadReleases)
{
    LockModule module;
    ASSERT_TRUE(module.IsComplete()) << "error " << GetLastError();
    HANDLE semaphore = module.create(0, 1, nullptr);
    ASSERT_NE(semaphore, nullptr);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        EXPECT_EQ(module.wait(semaphore, INFINITE), WAIT_OBJECT_0);
        passed = true;
    });
    Sleep(50);
    EXPECT_FALSE(passed);
    EXPECT_TRUE(module.release(semaphore, 1, nullptr));
    waiter.join();
    EXPECT_TRUE(passed);
}

TEST(RuntimeLocks, ExceptionsOnSixteenThreadsAtOnceAllArrive)
{
    constexpr int kThreads = 16;
    constexpr int kRounds = 2000;
    LockModule module;
    ASSERT_TRUE(module.IsComplete()) << "error " << GetLastError();
    std::atomic<bool> go{false};
    std::vector<int> caught(kThreads, 0);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([&, index] {
            while (!go)
                std::this_thread::yield();
            caught[index] = module.throwAndCatch(kRounds);
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int index = 0; index < kThreads; ++index)
        EXPECT_EQ(caught[index], kRounds) << "thread " << index;
    std::printf("%d threads caught %d exceptions each\n", kThreads, kRounds);
}

// A thread that threw inside the DLL leaves the run time's per-thread exception state behind
// when it exits, unless the DLL's thread-exit notice frees it: a host whose worker threads come
// and go would grow by that much per thread.
TEST(RuntimeLocks, ThreadsThatThrewAndExitedLeaveNoMemory)
{
    constexpr int kThreads = 4000;
    constexpr int kBaselineThreads = 500;
    LockModule module;
    ASSERT_TRUE(module.IsComplete()) << "error " << GetLastError();
    ProcessFigures baseline;
    for (int index = 1; index <= kThreads; ++index) {
        int caught = 0;
        std::thread([&] { caught = module.throwAndCatch(1); }).join();
        ASSERT_EQ(caught, 1) << "thread " << index;
        if (index == kBaselineThreads) {
            baseline = ProcessFigures::Read();
            baseline.Print("after thread 500");
        }
    }
    const ProcessFigures end = ProcessFigures::Read();
    end.Print("after thread 4000");
    // The state is about 170 bytes a thread: 3,500 threads would leave some 580 KiB.
    constexpr SIZE_T kPrivateMemoryTolerance = 128 * 1024;
    EXPECT_LE(end.privateBytes, baseline.privateBytes + kPrivateMemoryTolerance);
    // Wine's server lets go of an exited thread a moment after join returns, so under load the
    // last thread can still be counted; a handle kept per thread would show 3,500.
    constexpr DWORD kHandleTolerance = 2;
    EXPECT_LE(end.handles, baseline.handles + kHandleTolerance);
}

TEST(RuntimeLocks, LibraryThatThrewLeavesNoHandleOrSlotWhenFreed)
{
    constexpr int kCycles = 300;
    constexpr int kBaselineCycle = 50;
    ProcessFigures baseline;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        {
            LockModule module;
            ASSERT_TRUE(module.IsComplete()) << "cycle " << cycle << " error " << GetLastError();
            ASSERT_EQ(module.throwAndCatch(1), 1) << "cycle " << cycle;
        }
        ASSERT_EQ(GetModuleHandleA("runtime_lock_module.dll"), nullptr) << "cycle " << cycle;
        if (cycle == kBaselineCycle) {
            baseline = ProcessFigures::Read();
            baseline.Print("after cycle 50");
        }
    }
    const ProcessFigures end = ProcessFigures::Read();
    end.Print("after cycle 300");
    EXPECT_LE(end.handles, baseline.handles);
    EXPECT_GE(end.freeTlsSlots, baseline.freeTlsSlots);
    // Room for the heap's and the loader's own settling; a run-time reserve kept at each load
    // (about 19 KiB) would cross it within the 250 cycles.
    constexpr SIZE_T kPrivateMemoryTolerance = 256 * 1024;
    EXPECT_LE(end.privateBytes, baseline.privateBytes + kPrivateMemoryTolerance);
}

}  // namespace
