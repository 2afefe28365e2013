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

UINT WINAPI ChooseConversionCodePage() noexcept;
UINT WINAPI ThreadAnsiCodePage() noexcept;
UINT WINAPI ThreadLocaleCodePage() noexcept;
// The default ANSI code page of a locale; GetACP() when it reads 0 or cannot be read.
UINT LocaleAnsiCodePage(LCID locale) noexcept;

wchar_t* AnsiToWide(wchar_t* buffer, const char* text, int bufferCharacters,
                    UINT codePage) noexcept;
char* WideToAnsi(char* buffer, const wchar_t* text, int bufferBytes, UINT codePage) noexcept;
// The bytes of the text and its terminator in the code page; 0 when it cannot be converted.
INT32 AnsiBytesNeeded(const wchar_t* text, UINT codePage) noexcept;

constexpr INT32 kStackConversionLimit = 1024;

// The buffers of one operation's conversions. The first 1,024 bytes are inside the list, which the
// caller keeps in its own frame, so the usual short text takes nothing from the heap and stays
// valid until the list goes; whatever does not fit there is a heap block of the list's, freed with
// it. Being an ordinary object, it lives as long as its scope says under every compiler.
class ConversionBufferList {
public:
    ConversionBufferList() noexcept;
    ConversionBufferList(const ConversionBufferList&) = delete;
    ConversionBufferList& operator=(const ConversionBufferList&) = delete;
    ~ConversionBufferList();

    // Room for `bytes`, 8-byte aligned: inside the list while it has room, else a heap block.
    // Null for a negative size or when the heap has no block; throws only when the size overflows.
    void* Take(INT32 bytes);
    // A heap block, whatever the size.
    void* AllocateBuffer(UINT32 bytes);
    void FreeAll() noexcept;
    // True when the list holds no heap block: everything taken so far is inside it.
    bool IsEmpty() const noexcept { return head == nullptr; }

    struct alignas(8) BlockHeader {
        BlockHeader* next;
    };

private:
    alignas(8) unsigned char inlineBytes[kStackConversionLimit];
    UINT32 inlineUsed = 0;
    BlockHeader* head = nullptr;
};

// Both conversions answer null for a null text, and for a text the heap has no room for.
wchar_t* ConvertToWide(const char* text, ConversionBufferList& buffers);
char* ConvertToAnsi(const wchar_t* text, ConversionBufferList& buffers);
