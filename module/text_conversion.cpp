#include "module/text_conversion.h"

#include <cstdlib>

std::atomic<CodePageFunction> GetConversionCodePage{ChooseConversionCodePage};

UINT WINAPI ChooseConversionCodePage()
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

UINT WINAPI ThreadAnsiCodePage()
{
    return CP_THREAD_ACP;
}

UINT WINAPI ThreadLocaleCodePage()
{
    return LocaleAnsiCodePage(GetThreadLocale());
}

UINT LocaleAnsiCodePage(LCID locale)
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

wchar_t* AnsiToWide(wchar_t* buffer, const char* text, int bufferCharacters, UINT codePage)
{
    if (buffer == nullptr || text == nullptr)
        return nullptr;
    buffer[0] = L'\0';
    if (MultiByteToWideChar(codePage, 0, text, -1, buffer, bufferCharacters) == 0)
        return nullptr;
    return buffer;
}

char* WideToAnsi(char* buffer, const wchar_t* text, int bufferBytes, UINT codePage)
{
    if (buffer == nullptr || text == nullptr)
        return nullptr;
    buffer[0] = '\0';
    if (WideCharToMultiByte(codePage, 0, text, -1, buffer, bufferBytes, nullptr, nullptr) == 0)
        return nullptr;
    return buffer;
}

INT32 AnsiBytesNeeded(const wchar_t* text, UINT codePage)
{
    return WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
}

static_assert(sizeof(ConversionBufferList::BlockHeader) == 8, "the caller's bytes stay 8-byte aligned");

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

void ConversionBufferList::FreeAll()
{
    while (head != nullptr) {
        BlockHeader* next = head->next;
        std::free(head);
        head = next;
    }
}

namespace {

// Pages at the bottom of a reservation that a thread can never use: the guard page and the
// space the system keeps for handling a stack overflow.
constexpr ULONG_PTR kUnusableStackBytes = 3 * 4096;

}  // namespace

bool IsStackAvailable(INT32 bytes)
{
    UINT32 needed = 0;
    if (FAILED(CheckedAdd(&needed, static_cast<UINT32>(bytes), 8192)))
        return false;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    CurrentStackBounds(&low, &high);
    const auto here = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0));
    if (here <= low + kUnusableStackBytes || here > high)
        return false;
    return here - low - kUnusableStackBytes >= needed;
}
