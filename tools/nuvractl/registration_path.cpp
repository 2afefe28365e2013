/*
 * Predicts the form in which a path can be registered by making the same kind of ANSI conversion
 * beforehand. The path is tried as given; only when characters were substituted is its short form
 * fetched and put through the same test. A path that is too long is refused at once, without
 * trying the short form.
 */
#include "tools/nuvractl/registration_path.h"

#include "platform/windows_api.h"

#include <vector>

namespace {

enum class Conversion { kExact, kSubstituted, kTooLong };

// As the DLL converts its module path: no best-fit and no default character.
Conversion ToAnsiCodePage(const std::wstring& path)
{
    if (path.size() >= MAX_PATH)
        return Conversion::kTooLong;
    // For UTF-8, WideCharToMultiByte rejects both the no-best-fit flag and the substitution
    // pointer, so neither is passed.
    const bool exact = GetACP() == CP_UTF8;
    BOOL substituted = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, exact ? 0 : WC_NO_BEST_FIT_CHARS, path.c_str(),
                                          -1, nullptr, 0, nullptr,
                                          exact ? nullptr : &substituted);
    if (substituted)
        return Conversion::kSubstituted;
    // The length of -1 makes the count include the terminator: 259 single-byte characters give 260
    // and fit, while 150 double-byte ones give 301 and do not. A failed conversion returns 0 and
    // also ends as kTooLong.
    return bytes > 0 && bytes <= MAX_PATH ? Conversion::kExact : Conversion::kTooLong;
}

std::wstring ShortForm(const std::wstring& path)
{
    std::vector<wchar_t> shortPath(MAX_PATH);
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so it is treated like
    // a failure: an empty string.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(shortPath.data(), length);
}

}  // namespace

RegistrationPath PathAsRegistrationNamesIt(const std::wstring& path)
{
    RegistrationPath named;
    switch (ToAnsiCodePage(path)) {
    case Conversion::kExact:
        named.registeredAs = path;
        return named;
    case Conversion::kTooLong:
        named.fit = PathFit::kTooLong;
        return named;
    case Conversion::kSubstituted:
        break;
    }
    const std::wstring shortPath = ShortForm(path);
    // The short form is converted too, since a volume without short names can hand back the long
    // name with the same characters.
    if (!shortPath.empty() && ToAnsiCodePage(shortPath) == Conversion::kExact) {
        named.fit = PathFit::kShortFormFits;
        named.registeredAs = shortPath;
        return named;
    }
    named.fit = PathFit::kNoAnsiForm;
    return named;
}
