// The host layer's system services on Windows, for regscript: the system's ANSI code page and
// its own conversions.
#include "platform/host/native_services.h"

#include <windows.h>

// Both conversions call the system twice, first without a buffer to learn the length, then to fill
// a string of exactly that size; upper-casing keeps the length and needs one call.
unsigned NativeAnsiCodePage()
{
    return GetACP();
}

bool NativeDecode(unsigned codePage, const char* text, size_t bytes, std::wstring& wide)
{
    // An explicit length converts embedded nulls too and adds no terminator: the two bytes of a
    // 932 character give one wide character.
    const int length = static_cast<int>(bytes);
    const int characters = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    // Zero means failure, which an empty input also gets; wide is then untouched.
    if (characters == 0)
        return false;
    wide.resize(static_cast<size_t>(characters));
    return MultiByteToWideChar(codePage, 0, text, length, &wide[0], characters) == characters;
}

bool NativeEncode(unsigned codePage, const wchar_t* wide, size_t characters, std::string& text)
{
    const int length = static_cast<int>(characters);
    // Code page 65001 accepts only null for the last two arguments.
    const int bytes =
        WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes == 0)
        return false;
    text.resize(static_cast<size_t>(bytes));
    return WideCharToMultiByte(codePage, 0, wide, length, &text[0], bytes, nullptr, nullptr) ==
           bytes;
}

void NativeUpcase(std::wstring& wide)
{
    // LCMapStringW rejects a length of zero.
    if (wide.empty())
        return;
    const int length = static_cast<int>(wide.size());
    // Mapped into a second string, so a failed call leaves wide as it was.
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), length, &upper[0],
                     length) == length)
        wide = upper;
}
