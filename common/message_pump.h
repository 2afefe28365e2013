// Serving a single-threaded apartment: calls from other apartments and processes reach it as
// window messages.
#pragma once

#include "platform/windows_api.h"

// Dispatches the calling thread's messages until `quit` is signalled or `limit` milliseconds
// have passed, so that a party that is never told to stop leaves by itself.
inline void PumpMessagesUntil(HANDLE quit, DWORD limit)
{
    const DWORD started = GetTickCount();
    while (GetTickCount() - started < limit) {
        if (MsgWaitForMultipleObjects(1, &quit, FALSE, 1000, QS_ALLINPUT) == WAIT_OBJECT_0)
            return;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}
