// The module's stack-bound queries in the host build. They report no stack at all, so that every
// conversion buffer comes from the heap: clang releases an alloca made inside an inlined function
// when that function's inlined body ends, so a stack buffer handed out by ConversionBuffer would
// be dead by the time the conversion writes it. (GCC, which builds the DLL, keeps it in the
// caller's frame.)
#include "module/text_conversion.h"

void StackBoundsFromRegion(ULONG_PTR* low, ULONG_PTR* high)
{
    *low = 0;
    *high = 0;
}

void CurrentStackBounds(ULONG_PTR* low, ULONG_PTR* high)
{
    StackBoundsFromRegion(low, high);
}
