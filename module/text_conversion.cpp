#include "module/text_conversion.h"

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

std::atomic<CodePageFunction> GetConversionCodePage{ChooseConversionCodePage};

UINT WINAPI ChooseConversionCodePage() noexcept
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record is 148 bytes");
    CodePageFunction choice = ThreadLocaleCodePage;
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
        version.dwMajorVersion >= 5)
        choice = ThreadAnsiCodePage;
    GetConversionCodePage.store(choice, std::memory_order_release);
    return choice();
}

UINT WINAPI ThreadAnsiCodePage() noexcept
{
    return CP_THREAD_ACP;
}

UINT WINAPI ThreadLocaleCodePage() noexcept
{
    return LocaleAnsiCodePage(GetThreadLocale());
}

UINT LocaleAnsiCodePage(LCID locale) noexcept
{
    char text[7] = {};
    UINT value = 0;
    if (GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof(text)) != 0) {
        // Every character counts as a digit: the locale data is trusted to be decimal.
        for (const char* c = text; *c != '\0'; ++c)
            value = value * 10 + static_cast<UINT>(*c - '0');
    }
    // Unicode-only locales answer "0": they have no ANSI code page of their own.
    return value != 0 ? value : GetACP();
}

wchar_t* AnsiToWide(wchar_t* buffer, const char* text, int bufferCharacters,
                    UINT codePage) noexcept
{
    if (buffer == nullptr || text == nullptr)
        return nullptr;
    buffer[0] = L'\0';
    if (MultiByteToWideChar(codePage, 0, text, -1, buffer, bufferCharacters) == 0)
        return nullptr;
    return buffer;
}

char* WideToAnsi(char* buffer, const wchar_t* text, int bufferBytes, UINT codePage) noexcept
{
    if (buffer == nullptr || text == nullptr)
        return nullptr;
    buffer[0] = '\0';
    if (WideCharToMultiByte(codePage, 0, text, -1, buffer, bufferBytes, nullptr, nullptr) == 0)
        return nullptr;
    return buffer;
}

INT32 AnsiBytesNeeded(const wchar_t* text, UINT codePage) noexcept
{
    return WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
}

static_assert(sizeof(ConversionBufferList::BlockHeader) == 8, "the caller's bytes stay 8-byte aligned");

namespace {

constexpr UINT32 kPieceAlignment = 8;

// In the host build AddressSanitizer sees the unused part of the list as out of bounds, so a
// conversion that writes past its piece is caught there as it would be past a heap block.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUVRA_POISONS_INLINE_BUFFERS 1
#endif
#endif
#if defined(NUVRA_POISONS_INLINE_BUFFERS)
void MarkUnusable(const void* start, size_t bytes) noexcept
{
    __asan_poison_memory_region(start, bytes);
}
void MarkUsable(const void* start, size_t bytes) noexcept
{
    __asan_unpoison_memory_region(start, bytes);
}
#else
void MarkUnusable(const void*, size_t) noexcept {}
void MarkUsable(const void*, size_t) noexcept {}
#endif

}  // namespace

ConversionBufferList::ConversionBufferList() noexcept
{
    MarkUnusable(inlineBytes, sizeof(inlineBytes));
}

ConversionBufferList::~ConversionBufferList()
{
    FreeAll();
    MarkUsable(inlineBytes, sizeof(inlineBytes));
}

void* ConversionBufferList::Take(INT32 bytes)
{
    if (bytes < 0)
        return nullptr;
    const auto size = static_cast<UINT32>(bytes);
    // inlineUsed stays a multiple of the alignment, so a piece that fits still fits rounded up.
    if (size > sizeof(inlineBytes) - inlineUsed)
        return AllocateBuffer(size);
    unsigned char* piece = inlineBytes + inlineUsed;
    inlineUsed += (size + kPieceAlignment - 1) & ~(kPieceAlignment - 1);
    MarkUsable(piece, size);
    return piece;
}

void* ConversionBufferList::AllocateBuffer(UINT32 bytes)
{
    const UINT32 blockSize = CheckedAddOrThrow(bytes, sizeof(BlockHeader));
    auto* block = static_cast<BlockHeader*>(std::malloc(blockSize));
    if (block == nullptr)
        return nullptr;
    block->next = head;
    head = block;
    return block + 1;
}

void ConversionBufferList::FreeAll() noexcept
{
    while (head != nullptr) {
        BlockHeader* next = head->next;
        std::free(head);
        head = next;
    }
}

wchar_t* ConvertToWide(const char* text, ConversionBufferList& buffers)
{
    const UINT codePage = GetConversionCodePage.load(std::memory_order_acquire)();
    if (text == nullptr)
        return nullptr;
    INT32 bytes = 0;
    constexpr INT32 kWideBytes = sizeof(wchar_t);  // 2 on Windows, 4 in the host build
    if (FAILED(CheckedMultiply(&bytes, lstrlenA(text) + 1, kWideBytes)))
        return nullptr;
    // AnsiToWide answers null for a null buffer.
    auto* buffer = static_cast<wchar_t*>(buffers.Take(bytes));
    return AnsiToWide(buffer, text, bytes / kWideBytes, codePage);
}

// Two bytes per character are enough for double-byte code pages.
// A code page that needs more (UTF-8 takes up to three) makes the first conversion fail for want
// of room; the text is then measured and converted into a buffer of its size, never cut short.
char* ConvertToAnsi(const wchar_t* text, ConversionBufferList& buffers)
{
    const UINT codePage = GetConversionCodePage.load(std::memory_order_acquire)();
    if (text == nullptr)
        return nullptr;
    INT32 bytes = 0;
    if (FAILED(CheckedMultiply(&bytes, lstrlenW(text) + 1, 2)))
        return nullptr;
    auto* buffer = static_cast<char*>(buffers.Take(bytes));
    char* converted = WideToAnsi(buffer, text, bytes, codePage);
    if (converted != nullptr || buffer == nullptr || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return converted;
    const INT32 needed = AnsiBytesNeeded(text, codePage);
    if (needed <= bytes)
        return nullptr;
    buffer = static_cast<char*>(buffers.Take(needed));
    return WideToAnsi(buffer, text, needed, codePage);
}
