// Measures how deep into the stack a call reaches, in the host build: on a thread of its own, the
// stack below the caller is painted with a pattern, the call runs, and the lowest byte no longer
// painted marks the deepest point it touched. The painting and the reading are kept out of the
// address sanitizer's view: the bytes below the frame belong to no object of the program.
#pragma once

#include "platform/windows_api.h"

#include <cstddef>
#include <functional>
#include <pthread.h>
#include <utility>

constexpr size_t kPaintedStackBytes = 512 * 1024;

namespace stack_use_probe {

constexpr BYTE kPaint = 0xA5;
constexpr size_t kPainterRoom = 2 * 4096;

struct Run {
    std::function<void()> call;
    size_t usedBytes = 0;
};

__attribute__((noinline, no_sanitize("address"))) inline void Paint(ULONG_PTR top)
{
    for (ULONG_PTR byte = top - kPaintedStackBytes; byte < top; ++byte)
        *reinterpret_cast<volatile BYTE*>(byte) = kPaint;
}

__attribute__((noinline, no_sanitize("address"))) inline size_t MeasureFrom(ULONG_PTR top)
{
    ULONG_PTR lowest = top - kPaintedStackBytes;
    while (lowest < top && *reinterpret_cast<const volatile BYTE*>(lowest) == kPaint)
        ++lowest;
    return top - lowest;
}

inline void* RunPainted(void* argument)
{
    Run& run = *static_cast<Run*>(argument);
    const ULONG_PTR top = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0)) - kPainterRoom;
    Paint(top);
    run.call();
    run.usedBytes = MeasureFrom(top) + kPainterRoom;
    return nullptr;
}

}  // namespace stack_use_probe

// The bytes of stack the call used, at most kPaintedStackBytes; 0 when no thread could be made.
inline size_t StackBytesUsedBy(std::function<void()> call)
{
    stack_use_probe::Run run{std::move(call)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 4 * kPaintedStackBytes);
    pthread_t thread;
    const bool made =
        pthread_create(&thread, &attributes, stack_use_probe::RunPainted, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!made)
        return 0;
    pthread_join(thread, nullptr);
    return run.usedBytes;
}
