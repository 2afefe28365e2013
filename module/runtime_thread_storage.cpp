// The registry of the C++ run time's thread-local keys, in place of the start-up library's. The
// run time's thread-local storage (the per-thread state of exceptions in flight, made the first
// time the DLL throws) takes a TLS slot and hands it here with its clean-up; the start-up
// library's registry would run the clean-up at detach but never free the slot, so a host that
// loads a DLL which threw and frees it again lost one of its 1,088 slots each time, and ran out.
// Thread detach notices are off for the DLL (DisableThreadLibraryCalls), so, as before, only the
// detaching thread's storage is cleaned up; the slot goes back for every thread at once.
#include "platform/windows_api.h"

namespace {

struct ThreadKey {
    DWORD slot;
    void (*cleanUp)(void*);
};

// The run time registers one key in the life of the image; the rest is margin.
constexpr LONG kKeyCapacity = 4;
ThreadKey keys[kKeyCapacity];
volatile LONG keysRegistered = 0;

}  // namespace

// Called by the run time right after it allocated the slot; nonzero refuses the key, and the run
// time then stops the process as it would for a slot it could not get.
extern "C" int __mingwthr_key_dtor(DWORD slot, void (*cleanUp)(void*))
{
    const LONG index = InterlockedIncrement(&keysRegistered) - 1;
    if (index >= kKeyCapacity) {
        InterlockedDecrement(&keysRegistered);
        return -1;
    }
    keys[index] = ThreadKey{slot, cleanUp};
    return 0;
}

namespace {

// Runs each key's clean-up for the detaching thread and frees the slots, among the last of the
// DLL's destructors (the lowest priority runs last): nothing of the run time may use its
// thread-local storage afterwards.
[[gnu::destructor(101)]] void ReleaseRunTimeThreadStorage()
{
    for (LONG index = keysRegistered - 1; index >= 0; --index) {
        const ThreadKey& key = keys[index];
        void* value = TlsGetValue(key.slot);
        if (value != nullptr && key.cleanUp != nullptr) {
            TlsSetValue(key.slot, nullptr);
            key.cleanUp(value);
        }
        TlsFree(key.slot);
    }
    keysRegistered = 0;
}

}  // namespace
