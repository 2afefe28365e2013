// The locks of the DLL's static C++ exception run time, made to own no kernel object. Its frame
// table (the one the start-up code registers the DLL's unwind tables in) and its thread-local
// storage each make a semaphore the first time they lock, keep it in a variable of their own and
// never close it: a host that loads and frees the DLL lost one handle at every load. The lock of
// the run time's exception reserve is a spin lock on its counter word, defined here in place of
// the thread library's; the two semaphores are count words in this file. All of it goes with the
// image when the DLL is freed.
//
// Only the run time reaches the count words. The build copies the archive members that make those
// semaphores out of the run-time library and renames their references to the import slots of
// CreateSemaphoreW, WaitForSingleObject and ReleaseSemaphore to the slots defined below
// (module/runtime/lock_slots.cmake: the members and the slot names per architecture); the copies
// are linked ahead of the archive. Every other call of those functions in the image, the
// module's own included, goes through the system's import and shows in the import table.
//
// What the toolchain must still be for this to hold is checked, not assumed: the member must
// call each slot or the build stops; the slot names must be those the toolchain's headers give
// the functions and the mutex must have the layout of its thread header, or this file does not
// compile; should another run-time member come to need the thread library's object, the link
// fails on the duplicate definitions of the mutex functions.
#include "module/runtime/lock_slots.h"
#include "module/runtime/slot_pins.h"
#include "platform/windows_api.h"

#include <bits/gthr.h>

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace {

// Waits by spinning first, since every holder of these locks keeps them for a few hundred
// instructions, then by giving the processor away; Sleep(1) also lets a holder of lower
// priority run, which Sleep(0) would not.
void PauseBeforeRetry(unsigned attempt) noexcept
{
    constexpr unsigned kSpins = 64;
    constexpr unsigned kYields = 128;
    if (attempt < kSpins)
        YieldProcessor();
    else
        Sleep(attempt < kYields ? 0 : 1);
}

// A semaphore of the run time's: how many waits may pass now, and at most.
struct ModuleSemaphore {
    std::atomic<LONG> count;
    LONG maximum;
};

// Each run-time member of the build's table makes one in the life of the image (the frame table
// and the thread-local storage on i686, the latter alone on x86-64). The rest is margin; creation
// fails as the system's would when it is used up.
constexpr LONG kSemaphoreCapacity = 8;
#if !defined(NUVRA_RUNTIME_SEMAPHORES_MADE)
#error "the build says how many semaphores the run time makes (module/runtime/lock_slots.cmake)"
#endif
static_assert(NUVRA_RUNTIME_SEMAPHORES_MADE <= kSemaphoreCapacity,
              "the run time makes more semaphores than kSemaphoreCapacity holds");
ModuleSemaphore semaphores[kSemaphoreCapacity];
std::atomic<LONG> semaphoresMade{0};

ModuleSemaphore* FindSemaphore(HANDLE handle) noexcept
{
    for (ModuleSemaphore& semaphore : semaphores) {
        if (handle == &semaphore)
            return &semaphore;
    }
    return nullptr;
}

HANDLE WINAPI CreateModuleSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount,
                                    LPCWSTR name) noexcept
{
    if (name != nullptr || maximumCount <= 0 || initialCount < 0 ||
        initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LONG index = semaphoresMade.fetch_add(1);
    if (index >= kSemaphoreCapacity) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    semaphores[index].maximum = maximumCount;
    semaphores[index].count.store(initialCount, std::memory_order_release);
    return &semaphores[index];
}

// The run time waits without a time limit; a limited wait passes if the count is above zero
// when it looks, however many other waiters take from it at the same moment.
DWORD WINAPI WaitForModuleSemaphore(HANDLE handle, DWORD milliseconds) noexcept
{
    ModuleSemaphore* semaphore = FindSemaphore(handle);
    if (semaphore == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    LONG count = semaphore->count.load(std::memory_order_acquire);
    for (unsigned attempt = 0;; ++attempt) {
        // A failed exchange reloads count.
        while (count > 0) {
            if (semaphore->count.compare_exchange_weak(count, count - 1,
                                                       std::memory_order_acquire))
                return WAIT_OBJECT_0;
        }
        if (milliseconds != INFINITE)
            return WAIT_TIMEOUT;
        PauseBeforeRetry(attempt);
        count = semaphore->count.load(std::memory_order_acquire);
    }
}

BOOL WINAPI ReleaseModuleSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount) noexcept
{
    ModuleSemaphore* semaphore = FindSemaphore(handle);
    if (semaphore == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG count = semaphore->count.load(std::memory_order_relaxed);
    do {
        if (count > semaphore->maximum - releaseCount) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
    } while (!semaphore->count.compare_exchange_weak(count, count + releaseCount,
                                                     std::memory_order_release,
                                                     std::memory_order_relaxed));
    if (previousCount != nullptr)
        *previousCount = count;
    return TRUE;
}

}  // namespace

// The names the rewritten members call through, and the toolchain's names of the slots they
// replace, which the build passes in: each must be what the headers declare for the function.
#if !defined(NUVRA_IMPORT_SLOT_CreateSemaphoreW) || \
    !defined(NUVRA_IMPORT_SLOT_WaitForSingleObject) || !defined(NUVRA_IMPORT_SLOT_ReleaseSemaphore)
#error "the build names the run time's import slots (module/runtime/lock_slots.cmake)"
#endif
static_assert(IsImportSlotOf<decltype(&CreateSemaphoreW)>(NUVRA_IMPORT_SLOT_CreateSemaphoreW,
                                                          "CreateSemaphoreW"),
              "CreateSemaphoreW's import slot has another name with this toolchain");
static_assert(IsImportSlotOf<decltype(&WaitForSingleObject)>(NUVRA_IMPORT_SLOT_WaitForSingleObject,
                                                             "WaitForSingleObject"),
              "WaitForSingleObject's import slot has another name with this toolchain");
static_assert(IsImportSlotOf<decltype(&ReleaseSemaphore)>(NUVRA_IMPORT_SLOT_ReleaseSemaphore,
                                                          "ReleaseSemaphore"),
              "ReleaseSemaphore's import slot has another name with this toolchain");

decltype(&CreateSemaphoreW) const runTimeCreateSemaphore = CreateModuleSemaphore;
decltype(&WaitForSingleObject) const runTimeWaitForSingleObject = WaitForModuleSemaphore;
decltype(&ReleaseSemaphore) const runTimeReleaseSemaphore = ReleaseModuleSemaphore;

// The thread functions that the C++ run time's exception reserve calls for its lock, on the mutex
// type of the toolchain's own thread header (a declaration that differs does not compile). The
// counter is -1 while the lock is free, as the header's default initialiser leaves it, and the
// semaphore stays unused.
using RunTimeMutex = __gthread_mutex_t;
constexpr LONG kFreeMutex = -1;
static_assert(std::is_same_v<decltype(RunTimeMutex::counter), LONG>,
              "the run time's mutex counter is the word the interlocked calls take");
static_assert(offsetof(RunTimeMutex, counter) == 0 && sizeof(RunTimeMutex) == 2 * sizeof(void*),
              "the run time's mutex is its counter and its semaphore");
constexpr RunTimeMutex kDefaultMutex = __GTHREAD_MUTEX_INIT_DEFAULT;
static_assert(kDefaultMutex.counter == kFreeMutex, "the run time's mutex starts free");

extern "C" {

void __gthr_win32_mutex_init_function(RunTimeMutex* mutex) noexcept
{
    mutex->counter = kFreeMutex;
    mutex->sema = nullptr;
}

void __gthr_win32_mutex_destroy(RunTimeMutex*) noexcept
{
}

int __gthr_win32_mutex_lock(RunTimeMutex* mutex) noexcept
{
    for (unsigned attempt = 0;
         InterlockedCompareExchange(&mutex->counter, 0, kFreeMutex) != kFreeMutex; ++attempt)
        PauseBeforeRetry(attempt);
    return 0;
}

int __gthr_win32_mutex_unlock(RunTimeMutex* mutex) noexcept
{
    InterlockedExchange(&mutex->counter, kFreeMutex);
    return 0;
}

}  // extern "C"
