// Takes over the COM objects' allocator for one test: counts allocations and frees, and can make
// the next allocations fail by a null result or by a throw.
#pragma once

#include "module/failure_helpers.h"
#include "update_control/com_allocator.h"

#include <cstdlib>
#include <new>

// Each value but kNone stops an allocation before malloc, so the count stays as it was.
enum class AllocationFailure { kNone, kNullResult, kThrowsBadAlloc, kThrowsModuleException };

// The hooks are static functions that receive no object, so the state they share is static as
// well. Use one instance at a time: a second would reset the first one's counts, and its
// destructor would unhook both.
class AllocationHooks {
public:
    AllocationHooks()
    {
        failure = AllocationFailure::kNone;
        allocations = 0;
        frees = 0;
        CComAllocator::allocateHook = &Allocate;
        CComAllocator::freeHook = &Free;
    }
    AllocationHooks(const AllocationHooks&) = delete;
    AllocationHooks& operator=(const AllocationHooks&) = delete;
    ~AllocationHooks()
    {
        // Only the hooks are cleared; the counts stay readable until the next instance resets
        // them.
        CComAllocator::allocateHook = nullptr;
        CComAllocator::freeHook = nullptr;
    }

    // Stays in force for each later allocation until the test sets another value.
    static inline AllocationFailure failure = AllocationFailure::kNone;
    static inline int allocations = 0;  // successful ones
    static inline int frees = 0;

private:
    static void* Allocate(std::size_t size)
    {
        switch (failure) {
        case AllocationFailure::kNullResult:
            return nullptr;
        case AllocationFailure::kThrowsBadAlloc:
            throw std::bad_alloc();
        case AllocationFailure::kThrowsModuleException:
            throw CModuleException(E_OUTOFMEMORY);
        case AllocationFailure::kNone:
            break;
        }
        void* memory = std::malloc(size);
        if (memory != nullptr)
            ++allocations;
        return memory;
    }
    static void Free(void* memory)
    {
        // Freeing null is not counted, so frees can be compared with allocations, which leaves out
        // null results.
        if (memory != nullptr)
            ++frees;
        std::free(memory);
    }
};
