// The locks of the DLL's static C++ exception run time, made to own no kernel object. Its frame
// table (the one the start-up code registers the DLL's unwind tables in) and its thread-local
// storage each make a semaphore the first time they lock, keep it in a variable of their own and
// never close it: a host that loads and frees the DLL lost one handle at every load. Those objects
// call the system through the import slots defined here, which lead to a semaphore that is a
// count word in this file; the lock of the run time's exception reserve is a spin lock on its
// counter word. All of it goes with the image when the DLL is freed.
//
// Only the DLL links this file; the run time's objects are the only callers of these slots (the
// module's own code creates no semaphore). Should another run-time member come to need the rest
// of the thread functions' object, the link fails on the duplicate definitions instead of
// bringing the kernel semaphores back unnoticed.
#include "platform/windows_api.h"

namespace {

// Waits by spinning first, since every holder of these locks keeps them for a few hundred
// instructions, then by giving the processor away; Sleep(1) also lets a holder of lower
// priority run, which Sleep(0) would not.
void PauseBeforeRetry(unsigned attempt)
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
    volatile LONG count;
    LONG maximum;
};

// Two users make one each in the life of the image: the frame table and the thread-local storage.
// The rest is margin; creation fails as the system's would when it is used up.
constexpr LONG kSemaphoreCapacity = 8;
ModuleSemaphore semaphores[kSemaphoreCapacity];
volatile LONG semaphoresMade = 0;

ModuleSemaphore* FindSemaphore(HANDLE handle)
{
    for (ModuleSemaphore& semaphore : semaphores) {
        if (handle == &semaphore)
            return &semaphore;
    }
    return nullptr;
}

HANDLE WINAPI CreateModuleSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount,
                                    LPCWSTR name)
{
    if (name != nullptr || maximumCount <= 0 || initialCount < 0 ||
        initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LONG index = InterlockedIncrement(&semaphoresMade) - 1;
    if (index >= kSemaphoreCapacity) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    semaphores[index].maximum = maximumCount;
    InterlockedExchange(&semaphores[index].count, initialCount);
    return &semaphores[index];
}

// The run time waits without a time limit; a limited wait gets one attempt.
DWORD WINAPI WaitForModuleSemaphore(HANDLE handle, DWORD milliseconds)
{
    ModuleSemaphore* semaphore = FindSemaphore(handle);
    if (semaphore == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    for (unsigned attempt = 0;; ++attempt) {
        const LONG count = semaphore->count;
        if (count > 0 && InterlockedCompareExchange(&semaphore->count, count - 1, count) == count)
            return WAIT_OBJECT_0;
        if (milliseconds != INFINITE)
            return WAIT_TIMEOUT;
        PauseBeforeRetry(attempt);
    }
}

BOOL WINAPI ReleaseModuleSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount)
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
    for (;;) {
        const LONG count = semaphore->count;
        if (count > semaphore->maximum - releaseCount) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (InterlockedCompareExchange(&semaphore->count, count + releaseCount, count) == count) {
            if (previousCount != nullptr)
                *previousCount = count;
            return TRUE;
        }
    }
}

}  // namespace

// The slots through which the run time's objects call the three functions: being defined here,
// they keep the system's import of each out of the link.
// The slots' names are the architecture's: undecorated on x86-64, where a name of the other
// form would define an unused symbol and leave the system's import in place.
#if defined(__x86_64__)
#define NUVRA_IMPORT_SLOT(name, i686Name) __asm__("__imp_" #name)
#else
#define NUVRA_IMPORT_SLOT(name, i686Name) __asm__(i686Name)
#endif
extern "C" {
extern decltype(&CreateSemaphoreW) const createSemaphoreSlot
    NUVRA_IMPORT_SLOT(CreateSemaphoreW, "__imp__CreateSemaphoreW@16");
extern decltype(&WaitForSingleObject) const waitSlot
    NUVRA_IMPORT_SLOT(WaitForSingleObject, "__imp__WaitForSingleObject@8");
extern decltype(&ReleaseSemaphore) const releaseSemaphoreSlot
    NUVRA_IMPORT_SLOT(ReleaseSemaphore, "__imp__ReleaseSemaphore@12");
decltype(&CreateSemaphoreW) const createSemaphoreSlot = CreateModuleSemaphore;
decltype(&WaitForSingleObject) const waitSlot = WaitForModuleSemaphore;
decltype(&ReleaseSemaphore) const releaseSemaphoreSlot = ReleaseModuleSemaphore;
}

// The thread functions that the C++ run time's exception reserve calls for its lock. The layout
// is the run time's: the counter is -1 while the lock is free, and the semaphore stays unused.
struct RunTimeMutex {
    LONG counter;
    void* semaphore;
};

extern "C" {

void __gthr_win32_mutex_init_function(RunTimeMutex* mutex)
{
    mutex->counter = -1;
    mutex->semaphore = nullptr;
}

void __gthr_win32_mutex_destroy(RunTimeMutex*)
{
}

int __gthr_win32_mutex_lock(RunTimeMutex* mutex)
{
    for (unsigned attempt = 0; InterlockedCompareExchange(&mutex->counter, 0, -1) != -1; ++attempt)
        PauseBeforeRetry(attempt);
    return 0;
}

int __gthr_win32_mutex_unlock(RunTimeMutex* mutex)
{
    InterlockedExchange(&mutex->counter, -1);
    return 0;
}

}  // extern "C"
