/*
 * Serves the module's COM objects from the C run time's heap; with NUVRA_ALLOCATION_HOOKS defined,
 * a hook that is set takes the place of malloc or free.
 */
#include "update_control/com_allocator.h"

#include <cstdlib>

#ifdef NUVRA_ALLOCATION_HOOKS

CComAllocator::AllocateFunction CComAllocator::allocateHook = nullptr;
CComAllocator::FreeFunction CComAllocator::freeHook = nullptr;

void* CComAllocator::Allocate(std::size_t size) noexcept
{
    // An exception leaving this noexcept function would end the program.
    try {
        if (allocateHook != nullptr)
            return allocateHook(size);
        return std::malloc(size);
    } catch (...) {
        return nullptr;
    }
}

void CComAllocator::Free(void* memory) noexcept
{
    if (freeHook != nullptr)
        freeHook(memory);
    else
        std::free(memory);
}

#else

void* CComAllocator::Allocate(std::size_t size) noexcept
{
    return std::malloc(size);
}

void CComAllocator::Free(void* memory) noexcept
{
    std::free(memory);
}

#endif
