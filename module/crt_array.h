// Arrays of plain elements on the C run time's heap, and their owner. The module's text and value
// copies take them in place of new[]: the array form of operator new brings run-time pieces (its
// length error and the exceptions beside it) that the DLL needs nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

struct CrtFree {
    void operator()(void* block) const noexcept { std::free(block); }
};

template <class T>
using CrtArray = std::unique_ptr<T[], CrtFree>;

// count elements, uninitialised; null when the heap refuses or the size does not fit a size_t.
template <class T>
T* AllocateCrtArray(std::size_t count) noexcept
{
    static_assert(std::is_trivial_v<T>, "the elements are neither constructed nor destroyed");
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T*>(std::malloc(count * sizeof(T)));
}
