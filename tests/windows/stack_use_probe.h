// Measures how deep into the stack a call reaches: on a thread of its own, the stack below the
// caller is painted with a pattern, the call runs, and the lowest byte no longer painted marks
// the deepest point it touched.
#pragma once

#include "common/kernel_handle.h"
#include "platform/windows_api.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

constexpr size_t kPaintedStackBytes = 512 * 1024;

namespace stack_use_probe {

constexpr BYTE kPaint = 0xA5;
constexpr size_t kPage = 4096;
// The painting stops this far below the caller's frame, which leaves room for the painter's own.
constexpr size_t kPainterRoom = 2 * kPage;

struct Run {
    std::function<void()> call;
    size_t usedBytes = 0;
};

// Addresses are plain numbers here: the painted bytes belong to no object of the program.
// Pages are touched from the top down first, the order in which a stack is committed.
__attribute__((noinline)) inline void Paint(ULONG_PTR top)
{
    const ULONG_PTR bottom = top - kPaintedStackBytes;
    for (ULONG_PTR page = top - 1; page >= bottom; page -= kPage)
        *reinterpret_cast<volatile BYTE*>(page) = 0;
    *reinterpret_cast<volatile BYTE*>(bottom) = 0;
    std::memset(reinterpret_cast<void*>(bottom), kPaint, kPaintedStackBytes);
}

__attribute__((noinline)) inline size_t MeasureFrom(ULONG_PTR top)
{
    ULONG_PTR lowest = top - kPaintedStackBytes;
    while (lowest < top && *reinterpret_cast<const volatile BYTE*>(lowest) == kPaint)
        ++lowest;
    return top - lowest;
}

inline DWORD WINAPI RunPainted(void* argument)
{
    Run& run = *static_cast<Run*>(argument);
    const ULONG_PTR top = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0)) - kPainterRoom;
    Paint(top);
    run.call();
    run.usedBytes = MeasureFrom(top) + kPainterRoom;
    return 0;
}

}  // namespace stack_use_probe

// The bytes of stack the call used, at most kPaintedStackBytes; 0 when no thread could be made.
inline size_t StackBytesUsedBy(std::function<void()> call)
{
    stack_use_probe::Run run{std::move(call)};
    const ObjectHandle thread(CreateThread(nullptr, 2 * kPaintedStackBytes,
                                           stack_use_probe::RunPainted, &run,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread.IsOpen())
        return 0;
    WaitForSingleObject(thread.Get(), INFINITE);
    return run.usedBytes;
}
