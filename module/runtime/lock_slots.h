// The slots through which the C++ run time's own objects call the three semaphore functions once
// the build has rewritten their references (module/runtime/lock_slots.cmake). The names are fixed
// symbols, the same on every architecture; module/runtime/locks.cpp defines them.
#pragma once

#include "platform/windows_api.h"

extern "C" {
extern decltype(&CreateSemaphoreW) const runTimeCreateSemaphore __asm__(
    "nuvra_runtime_CreateSemaphoreW");
extern decltype(&WaitForSingleObject) const runTimeWaitForSingleObject __asm__(
    "nuvra_runtime_WaitForSingleObject");
extern decltype(&ReleaseSemaphore) const runTimeReleaseSemaphore __asm__(
    "nuvra_runtime_ReleaseSemaphore");
}
