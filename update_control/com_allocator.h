// The general-heap allocation behind every COM object of the module.
#pragma once

#include <cstddef>

class CComAllocator {
public:
#ifdef NUVRA_ALLOCATION_HOOKS
    using AllocateFunction = void* (*)(std::size_t size);
    using FreeFunction = void (*)(void* memory);

    // Test builds only. Null for the C run time's heap. Set together, so that memory goes back
    // where it came from; tests set them to make allocations fail, throw, or be counted.
    static AllocateFunction allocateHook;
    static FreeFunction freeHook;
#endif

    // Null when the heap is exhausted or a test's allocator throws; nothing escapes.
    static void* Allocate(std::size_t size) noexcept;
    static void Free(void* memory) noexcept;
};
