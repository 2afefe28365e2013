// ANSI <-> wide conversions in the module's code page, with stack-or-heap buffers.
#pragma once

#include "platform/windows_api.h"
#include "module/failure_helpers.h"

#include <atomic>
#include <cstddef>

using CodePageFunction = UINT(WINAPI*)();

// Starts at ChooseConversionCodePage, which publishes its choice in its own place on the first
// call.
extern std::atomic<CodePageFunction> GetConversionCodePage;

UINT WINAPI ChooseConversionCodePage();
UINT WINAPI ThreadAnsiCodePage();
UINT WINAPI ThreadLocaleCodePage();
// The default ANSI code page of a locale; GetACP() when it reads 0 or cannot be read.
UINT LocaleAnsiCodePage(LCID locale);

wchar_t* AnsiToWide(wchar_t* buffer, const char* text, int bufferCharacters, UINT codePage);
char* WideToAnsi(char* buffer, const wchar_t* text, int bufferBytes, UINT codePage);
// The bytes of the text and its terminator in the code page; 0 when it cannot be converted.
INT32 AnsiBytesNeeded(const wchar_t* text, UINT codePage);

// Heap blocks of one operation; every block is freed when the list goes away.
class ConversionBufferList {
public:
    ConversionBufferList() = default;
    ConversionBufferList(const ConversionBufferList&) = delete;
    ConversionBufferList& operator=(const ConversionBufferList&) = delete;
    ~ConversionBufferList() { FreeAll(); }

    // Null when the heap has no block; throws only when the size overflows.
    void* AllocateBuffer(UINT32 bytes);
    void FreeAll();
    bool IsEmpty() const { return head == nullptr; }

    struct alignas(8) BlockHeader {
        BlockHeader* next;
    };

private:
    BlockHeader* head = nullptr;
};

// The calling thread's whole stack reservation, [low, high).
void CurrentStackBounds(ULONG_PTR* low, ULONG_PTR* high);
void StackBoundsFromRegion(ULONG_PTR* low, ULONG_PTR* high);

// True when the calling thread's stack still holds the bytes plus 8192 of headroom. The bounds are
// compared, not probed: the compiler offers no structured-exception guard to catch an overflow.
bool IsStackAvailable(INT32 bytes);

constexpr INT32 kStackConversionLimit = 1024;

#define NUVRA_ALWAYS_INLINE inline __attribute__((always_inline))

// The buffer for one conversion of `bytes`: from the calling operation's own frame while the
// stack allows, else a block of the operation's list (null when the heap has none). Forced
// inline, like the two conversions below, so that a stack buffer lives until that operation
// returns. Called in a loop, each call takes new stack space; once the stack test refuses,
// later calls go to the heap instead.
NUVRA_ALWAYS_INLINE void* ConversionBuffer(INT32 bytes, ConversionBufferList& buffers)
{
    if (bytes <= kStackConversionLimit && IsStackAvailable(bytes))
        return __builtin_alloca(bytes);
    return buffers.AllocateBuffer(static_cast<UINT32>(bytes));
}

// Both conversions answer null for a null text.
NUVRA_ALWAYS_INLINE wchar_t* ConvertToWide(const char* text, ConversionBufferList& buffers)
{
    const UINT codePage = GetConversionCodePage.load(std::memory_order_acquire)();
    if (text == nullptr)
        return nullptr;
    INT32 bytes = 0;
    constexpr INT32 kWideBytes = sizeof(wchar_t);  // 2 on Windows, 4 in the host build
    if (FAILED(CheckedMultiply(&bytes, lstrlenA(text) + 1, kWideBytes)))
        return nullptr;
    // AnsiToWide answers null for a null buffer.
    auto* buffer = static_cast<wchar_t*>(ConversionBuffer(bytes, buffers));
    return AnsiToWide(buffer, text, bytes / kWideBytes, codePage);
}

// Two bytes per character are enough for double-byte code pages.
// A code page that needs more (UTF-8 takes up to three) makes the first conversion fail for want
// of room; the text is then measured and converted into a buffer of its size, never cut short.
NUVRA_ALWAYS_INLINE char* ConvertToAnsi(const wchar_t* text, ConversionBufferList& buffers)
{
    const UINT codePage = GetConversionCodePage.load(std::memory_order_acquire)();
    if (text == nullptr)
        return nullptr;
    INT32 bytes = 0;
    if (FAILED(CheckedMultiply(&bytes, lstrlenW(text) + 1, 2)))
        return nullptr;
    auto* buffer = static_cast<char*>(ConversionBuffer(bytes, buffers));
    char* converted = WideToAnsi(buffer, text, bytes, codePage);
    if (converted != nullptr || buffer == nullptr || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return converted;
    const INT32 needed = AnsiBytesNeeded(text, codePage);
    if (needed <= bytes)
        return nullptr;
    buffer = static_cast<char*>(ConversionBuffer(needed, buffers));
    return WideToAnsi(buffer, text, needed, codePage);
}
