// Storage for a count of elements known only at run time: inside the owner when the count fits
// the inline capacity, so that the usual small case takes nothing from the heap, else one heap
// block of the C run time's heap that the owner frees.
#pragma once

#include "module/crt_array.h"

#include <cstddef>

template <class T, size_t InlineCount>
class InlineOrHeapBuffer {
public:
    // Get() is null when the heap refuses the block.
    explicit InlineOrHeapBuffer(size_t count)
        : heapElements(count > InlineCount ? AllocateCrtArray<T>(count) : nullptr),
          elements(count > InlineCount ? heapElements.get() : inlineElements)
    {
    }
    InlineOrHeapBuffer(const InlineOrHeapBuffer&) = delete;
    InlineOrHeapBuffer& operator=(const InlineOrHeapBuffer&) = delete;

    T* Get() { return elements; }

private:
    T inlineElements[InlineCount];
    CrtArray<T> heapElements;
    T* elements;
};
