// The calling thread's stack reservation, as the system reports it. Kept apart from the
// conversions because it reads the thread information block directly.
#include "module/text_conversion.h"

namespace {

using StackLimitsFunction = VOID(WINAPI*)(PULONG_PTR low, PULONG_PTR high);

// GetCurrentThreadStackLimits exists from Windows 8 on; importing it statically would keep the
// library from loading on older systems, so it is looked up once and the region query stands in.
StackLimitsFunction LookUpStackLimits()
{
    static StackLimitsFunction volatile cached = nullptr;
    static LONG volatile lookedUp = 0;
    if (lookedUp == 0) {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        cached = kernel == nullptr ? nullptr
                                   : reinterpret_cast<StackLimitsFunction>(reinterpret_cast<void*>(
                                         GetProcAddress(kernel, "GetCurrentThreadStackLimits")));
        InterlockedExchange(&lookedUp, 1);
    }
    return cached;
}

// The thread information block's StackBase: at gs:8 in a 64-bit process, at fs:4 in a 32-bit
// one. Read directly because this compiler warns falsely about the header's NtCurrentTeb.
ULONG_PTR StackBaseFromThreadBlock()
{
    ULONG_PTR base = 0;
#if defined(__x86_64__)
    __asm__("movq %%gs:8, %0" : "=r"(base));
#else
    __asm__("movl %%fs:4, %0" : "=r"(base));
#endif
    return base;
}

}  // namespace

void StackBoundsFromRegion(ULONG_PTR* low, ULONG_PTR* high)
{
    // The whole stack is one reservation: the region holding a local starts at its bottom.
    MEMORY_BASIC_INFORMATION region = {};
    VirtualQuery(&region, &region, sizeof(region));
    *low = reinterpret_cast<ULONG_PTR>(region.AllocationBase);
    *high = StackBaseFromThreadBlock();
}

void CurrentStackBounds(ULONG_PTR* low, ULONG_PTR* high)
{
    const StackLimitsFunction query = LookUpStackLimits();
    if (query != nullptr)
        query(low, high);
    else
        StackBoundsFromRegion(low, high);
}
