// The host layer's text services: the ANSI code page (single-byte, or 932 with its lead bytes),
// character stepping, the string functions and the two conversions.
#include "platform/host/host_api.h"
#include "platform/host/host_registry.h"
#include "platform/host/native_services.h"

#include <cerrno>
#include <cstdlib>
#include <string>

// Decides where characters begin and end, and builds name folding, comparison and text conversion
// on that. The code page is asked of the native layer once and kept, so character steps give the
// same result throughout a run. CharNextA relies on the lead-byte test, and both FoldHostName and
// lstrcmpiA rely on CharNextA, which keeps registry lookups and word comparisons in agreement. The
// conversions pass through the native coder and then Deliver, and their failures are left for
// GetLastError. The bounded copies at the end report errors by their return value instead.
UINT GetACP()
{
    static const UINT codePage = NativeAnsiCodePage();
    return codePage;
}

// Follows the code page, so that the two agree: 0x411 with 932, otherwise 0x409.
LCID GetThreadLocale()
{
    return GetACP() == 932 ? 0x411 : 0x409;
}

int GetLocaleInfoA(LCID, DWORD type, char* data, int size)
{
    if (type != LOCALE_IDEFAULTANSICODEPAGE)
        return 0;
    // The sizes include the terminator: "932" needs 4 and "1252" needs 5. A size of 0 asks for
    // that number, and a buffer that is too small gets nothing and returns 0.
    const std::string text = std::to_string(GetACP());
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    if (data == nullptr || size < needed)
        return 0;
    std::memcpy(data, text.c_str(), static_cast<size_t>(needed));
    return needed;
}

BOOL IsDBCSLeadByte(BYTE byte)
{
    if (GetACP() != 932)
        return FALSE;
    // The gap from 0xA0 to 0xDF matters: the half-width katakana of 932 lie there as single bytes.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

char* CharNextA(const char* current)
{
    // Stays on the terminator, so a loop cannot step past the end of the text.
    if (*current == '\0')
        return const_cast<char*>(current);
    // A lead byte at the end of the text is a character of its own.
    if (IsDBCSLeadByte(static_cast<BYTE>(current[0])) && current[1] != '\0')
        return const_cast<char*>(current + 2);
    return const_cast<char*>(current + 1);
}

int lstrlenA(const char* text)
{
    return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
}

int lstrlenW(const wchar_t* text)
{
    return text == nullptr ? 0 : static_cast<int>(std::wcslen(text));
}

namespace {

// Each character as UTF-8: a folded name is compared, never shown, and no byte of a character
// beyond ASCII is a backslash there.
std::string Utf8Units(const std::wstring& wide)
{
    std::string text;
    for (wchar_t character : wide) {
        const auto unit = static_cast<unsigned long>(character);
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xC0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            text += static_cast<char>(0xE0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (unit >> 18));
            text += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return text;
}

}  // namespace

// Folds as the registry compares names: the ANSI text read in its code page, every character in
// upper case (so 'caf\xE9' in code page 1252 and full-width letters in 932 match their capitals).
// ASCII text, the common case, folds in place without a conversion.
std::string FoldHostName(const std::string& name)
{
    std::string folded = name;
    bool ascii = true;
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (ascii)
        return folded;
    std::wstring wide;
    if (!NativeDecode(GetACP(), name.data(), name.size(), wide))
        return folded;
    NativeUpcase(wide);
    return Utf8Units(wide);
}

namespace {

// The bytes of a text as FoldHostName folds it, one at a time, without a copy.
class FoldedBytes {
public:
    explicit FoldedBytes(const char* text) : at(text) {}

    // Returns the terminator again on each further call without moving on.
    unsigned char Next()
    {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == '\0')
            return byte;
        if (trailBytes > 0) {
            --trailBytes;
            ++at;
            return byte;
        }
        const char* next = CharNextA(at);
        // A lead byte sets this to 1, so it is returned unchanged itself and the next call hands
        // out its trail byte unfolded.
        trailBytes = static_cast<int>(next - at) - 1;
        ++at;
        return trailBytes == 0 && byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
    }

private:
    const char* at;
    int trailBytes = 0;
};

}  // namespace

// Compares the folded texts byte by byte: the registrar asks only whether words and names are
// equal, never their order in a language.
int lstrcmpiA(const char* a, const char* b)
{
    FoldedBytes left(a);
    FoldedBytes right(b);
    // Ends at the first difference or when both texts end together, so neither is read past its
    // terminator. "Run" against "RUNS" matches three bytes, then gives 0 - 'S', which is -83.
    for (;;) {
        const int l = left.Next();
        const int r = right.Next();
        if (l != r || l == 0)
            return l - r;
    }
}

namespace {

// Both aliases mean the page GetACP reports; other numbers pass through unchanged.
UINT ActualCodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_THREAD_ACP ? GetACP() : codePage;
}

// Written only when a conversion fails. A success does not clear it, so it means something only
// after a return of 0.
DWORD lastError = 0;

// Windows' rule for an output of `needed` units into `room`: 0 asks the size, too little fails.
template <class Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* out, int room)
{
    // Counted in units, not bytes, hence the sizeof in the copy. Three wide characters into room
    // for two write nothing and return 0.
    const int needed = static_cast<int>(converted.size());
    if (room == 0)
        return needed;
    if (out == nullptr || room < needed) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(Unit));
    return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int bytes, wchar_t* wide,
                        int characters)
{
    if (text == nullptr || bytes == 0 || characters < 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // A negative count takes in the terminator, so the output is terminated as well. With an
    // explicit count the output ends where the input does.
    const size_t length = bytes < 0 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
    std::wstring converted;
    if (!NativeDecode(ActualCodePage(codePage), text, length, converted)) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    return Deliver(converted, wide, characters);
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* wide, int characters, char* text,
                        int bytes, const char*, BOOL* usedDefault)
{
    if (wide == nullptr || characters == 0 || bytes < 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (usedDefault != nullptr)
        *usedDefault = FALSE;
    const size_t length =
        characters < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(characters);
    std::string converted;
    if (!NativeEncode(ActualCodePage(codePage), wide, length, converted)) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    return Deliver(converted, text, bytes);
}

BOOL GetVersionExA(OSVERSIONINFOA* version)
{
    // The caller must fill in the size field before the call, or nothing is written.
    if (version == nullptr || version->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
        return FALSE;
    version->dwMajorVersion = 6;
    version->dwMinorVersion = 2;
    version->dwBuildNumber = 9200;
    version->dwPlatformId = VER_PLATFORM_WIN32_NT;
    version->szCSDVersion[0] = '\0';
    return TRUE;
}

DWORD GetLastError()
{
    return lastError;
}

// Returns the value held before, with the swap done as one atomic step.
void* InterlockedExchangePointer(void* volatile* target, void* value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

#ifndef _WIN32

int memcpy_s(void* destination, size_t destinationSize, const void* source, size_t count)
{
    // Tested first, so null pointers are accepted when there is nothing to copy.
    if (count == 0)
        return 0;
    if (destination == nullptr)
        return EINVAL;
    if (source == nullptr || count > destinationSize) {
        // On failure the whole destination is zeroed, so no earlier content is mistaken for the
        // copy.
        std::memset(destination, 0, destinationSize);
        return source == nullptr ? EINVAL : ERANGE;
    }
    std::memcpy(destination, source, count);
    return 0;
}

int strcpy_s(char* destination, size_t destinationSize, const char* source)
{
    if (destination == nullptr || destinationSize == 0)
        return EINVAL;
    if (source == nullptr) {
        destination[0] = '\0';
        return EINVAL;
    }
    // The terminator counts: "abc" needs a destination of 4.
    const size_t bytes = std::strlen(source) + 1;
    if (bytes > destinationSize) {
        destination[0] = '\0';
        return ERANGE;
    }
    std::memcpy(destination, source, bytes);
    return 0;
}

int wcsncpy_s(wchar_t* destination, size_t destinationSize, const wchar_t* source, size_t count)
{
    if (destination == nullptr || destinationSize == 0)
        return EINVAL;
    if (source == nullptr) {
        destination[0] = L'\0';
        return EINVAL;
    }
    size_t characters = 0;
    // The count is tested before the character is read, so a source without a terminator is read
    // no further than count.
    while (characters < count && source[characters] != L'\0')
        ++characters;
    // Sizes are in characters here. A count of 3 from "abcdef" fits a destination of 4; with 3 the
    // result is empty and the answer is ERANGE, not a shortened text.
    if (characters + 1 > destinationSize) {
        destination[0] = L'\0';
        return ERANGE;
    }
    std::memcpy(destination, source, characters * sizeof(wchar_t));
    destination[characters] = L'\0';
    return 0;
}

int _mbsnbcpy_s(unsigned char* destination, size_t destinationSize, const unsigned char* source,
                size_t count)
{
    if (destination == nullptr || destinationSize == 0)
        return EINVAL;
    if (source == nullptr) {
        destination[0] = '\0';
        return EINVAL;
    }
    // Both the count and the destination size are in bytes, not characters.
    size_t bytes = 0;
    while (bytes < count && source[bytes] != '\0')
        ++bytes;
    if (bytes + 1 > destinationSize) {
        destination[0] = '\0';
        return ERANGE;
    }
    std::memcpy(destination, source, bytes);
    destination[bytes] = '\0';
    return 0;
}

#endif
