// The registry of the C++ run time's thread-local keys, in place of the start-up library's. The
// run time's thread-local storage (the per-thread state of exceptions in flight, made the first
// time the DLL throws) takes a TLS slot and hands it here with its clean-up; the start-up
// library's registry would run the clean-up at detach but never free the slot, so a host that
// loads a DLL which threw and frees it again lost one of its 1,088 slots each time, and ran out.
// A thread that exits frees its own storage through the DLL's thread-exit callback, which the
// loader calls whatever DisableThreadLibraryCalls asked (the call is refused for a DLL with a
// TLS directory); at unload the detaching thread's storage goes and the slot with it.
#include "platform/windows_api.h"

#include <atomic>

namespace {

struct ThreadKey {
    DWORD slot;
    void (*cleanUp)(void*);
};

// The run time registers one key in the life of the image; the rest is margin.
constexpr LONG kKeyCapacity = 4;
#if !defined(NUVRA_RUNTIME_THREAD_KEYS_MADE)
#error "the build says how many thread keys the run time makes (module/runtime/lock_slots.cmake)"
#endif
static_assert(NUVRA_RUNTIME_THREAD_KEYS_MADE <= kKeyCapacity,
              "the run time registers more thread keys than kKeyCapacity holds");
ThreadKey keys[kKeyCapacity];
std::atomic<LONG> keysRegistered{0};

}  // namespace

// Called by the run time right after it allocated the slot; nonzero refuses the key, and the run
// time then stops the process as it would for a slot it could not get.
extern "C" int __mingwthr_key_dtor(DWORD slot, void (*cleanUp)(void*)) noexcept
{
    const LONG index = keysRegistered.fetch_add(1);
    if (index >= kKeyCapacity) {
        keysRegistered.fetch_sub(1);
        return -1;
    }
    keys[index] = ThreadKey{slot, cleanUp};
    return 0;
}

namespace {

// Runs each key's clean-up for the calling thread's value, if it has one.
void ReleaseCallingThreadStorage() noexcept
{
    for (LONG index = keysRegistered.load() - 1; index >= 0; --index) {
        const ThreadKey& key = keys[index];
        if (key.cleanUp == nullptr)
            continue;
        void* value = TlsGetValue(key.slot);
        if (value != nullptr) {
            TlsSetValue(key.slot, nullptr);
            key.cleanUp(value);
        }
    }
}

// Called by the loader as each thread of the process exits, after the start-up library's own
// callbacks.
void NTAPI ReleaseExitingThreadStorage(PVOID, DWORD reason, PVOID) noexcept
{
    if (reason == DLL_THREAD_DETACH)
        ReleaseCallingThreadStorage();
}

// The loader finds the callback in the array of the DLL's TLS directory, which the linker builds
// from the .CRT$XL sections in the order of their names.
[[gnu::section(".CRT$XLY"), gnu::used]] const PIMAGE_TLS_CALLBACK threadExitCallback =
    ReleaseExitingThreadStorage;

// Frees the slots when the DLL is unloaded, with the DLL's destructors. These run before the
// static objects' destructors, so none of those may throw: the storage is gone by then.
[[gnu::destructor(101)]] void ReleaseRunTimeThreadStorage() noexcept
{
    ReleaseCallingThreadStorage();
    for (LONG index = keysRegistered.load() - 1; index >= 0; --index)
        TlsFree(keys[index].slot);
    keysRegistered.store(0);
}

}  // namespace
