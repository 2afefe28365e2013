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
// inline, like the conversions below, so that a stack buffer lives until that operation
// returns. Called in a loop, each call takes new stack space; once the stack test refuses,
// later calls go to the heap instead.
NUVRA_ALWAYS_INLINE void* ConversionBuffer(INT32 bytes, ConversionBufferList& buffers)
{
    if (bytes <= kStackConversionLimit && IsStackAvailable(bytes))
        return __builtin_alloca(bytes);
    return buffers.AllocateBuffer(static_cast<UINT32>(bytes));
}

inline int TextLength(const char* text)
{
    return lstrlenA(text);
}
inline int TextLength(const wchar_t* text)
{
    return lstrlenW(text);
}
inline wchar_t* Transcode(wchar_t* buffer, const char* text, INT32 bytes, UINT codePage)
{
    return AnsiToWide(buffer, text, bytes / 2, codePage);
}
inline char* Transcode(char* buffer, const wchar_t* text, INT32 bytes, UINT codePage)
{
    return WideToAnsi(buffer, text, bytes, codePage);
}

// Either direction takes two bytes a character with the NUL: enough for UTF-16, and for the
// double-byte code pages. A null text converts to null, as does one the buffers cannot hold.
template <class To, class From>
NUVRA_ALWAYS_INLINE To* ConvertText(const From* text, ConversionBufferList& buffers)
{
    const UINT codePage = GetConversionCodePage.load(std::memory_order_acquire)();
    if (text == nullptr)
        return nullptr;
    INT32 bytes = 0;
    if (FAILED(CheckedMultiply(&bytes, TextLength(text) + 1, 2)))
        return nullptr;
    // Both conversions answer null for a null buffer.
    return Transcode(static_cast<To*>(ConversionBuffer(bytes, buffers)), text, bytes, codePage);
}

NUVRA_ALWAYS_INLINE wchar_t* ConvertToWide(const char* text, ConversionBufferList& buffers)
{
    return ConvertText<wchar_t>(text, buffers);
}

NUVRA_ALWAYS_INLINE char* ConvertToAnsi(const wchar_t* text, ConversionBufferList& buffers)
{
    return ConvertText<char>(text, buffers);
}
