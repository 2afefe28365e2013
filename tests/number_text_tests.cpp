// The conversion of a d value's text to its number, as the registrar asks for it (locale 0,
// no flags), against one table of measured answers. The same file runs under Wine against the
// system's conversion and in the host build against the host layer's stand-in, both in the US
// locale, so the two agree row by row. A failure leaves the output as it was.
#include "platform/windows_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr LCID kAsRegistrar = 0;  // the user's locale, as the registrar passes it
constexpr LCID kUs = 0x409;
constexpr LCID kJapanese = 0x411;
constexpr ULONG kUntouched = 0xDEADBEEF;

struct NumberTextCase {
    const wchar_t* text;
    LCID locale;
    HRESULT result;
    ULONG value;  // kUntouched for a failure
};

constexpr HRESULT kJunk = DISP_E_TYPEMISMATCH;
constexpr HRESULT kOverflow = DISP_E_OVERFLOW;

const NumberTextCase kNumberTextCases[] = {
    // plain decimal numbers, blanks and signs
    {L"42", kAsRegistrar, S_OK, 42},
    {L" 4294967295 ", kAsRegistrar, S_OK, 4294967295u},
    {L"007", kAsRegistrar, S_OK, 7},
    {L"\t42\n", kAsRegistrar, S_OK, 42},
    {L"\u00A05\u3000", kAsRegistrar, S_OK, 5},  // no-break and ideographic spaces are blanks
    {L"\u200B5", kAsRegistrar, kJunk, kUntouched},  // a zero-width space is not
    {L"+7", kAsRegistrar, S_OK, 7},
    {L"- 0", kAsRegistrar, S_OK, 0},
    {L"5+", kAsRegistrar, S_OK, 5},
    {L"5-", kAsRegistrar, kOverflow, kUntouched},  // a trailing minus makes it negative
    {L"+-5", kAsRegistrar, kOverflow, kUntouched},
    {L"--5", kAsRegistrar, kJunk, kUntouched},
    {L"-5-", kAsRegistrar, kJunk, kUntouched},
    {L"5--", kAsRegistrar, kOverflow, kUntouched},
    {L"+5+", kAsRegistrar, kJunk, kUntouched},
    // out of range
    {L"4294967296", kAsRegistrar, kOverflow, kUntouched},
    {L"99999999999999999999", kAsRegistrar, kOverflow, kUntouched},
    {L"-1", kAsRegistrar, kOverflow, kUntouched},
    // hexadecimal and octal: any sign is ignored, no separator or point
    {L"&H10", kAsRegistrar, S_OK, 16},
    {L"&hFf", kAsRegistrar, S_OK, 255},
    {L"&H00000000FFFFFFFF", kAsRegistrar, S_OK, 4294967295u},
    {L"&H100000000", kAsRegistrar, kOverflow, kUntouched},
    {L"&O17", kAsRegistrar, S_OK, 15},
    {L"&o37777777777", kAsRegistrar, S_OK, 4294967295u},
    {L"&O40000000000", kAsRegistrar, kOverflow, kUntouched},
    {L"-&H10", kAsRegistrar, S_OK, 16},
    {L"(&H10)-", kAsRegistrar, S_OK, 16},
    {L"&O8", kAsRegistrar, kJunk, kUntouched},
    {L"&H", kAsRegistrar, kJunk, kUntouched},
    {L"&H 10", kAsRegistrar, kJunk, kUntouched},
    {L"&H1,0", kAsRegistrar, kJunk, kUntouched},
    {L"&H10,", kAsRegistrar, kJunk, kUntouched},
    {L"&H10$", kAsRegistrar, kJunk, kUntouched},
    {L"&H1.5", kAsRegistrar, kJunk, kUntouched},
    {L"&H10)", kAsRegistrar, kJunk, kUntouched},
    {L"$&H10", kAsRegistrar, kJunk, kUntouched},
    {L"&B101", kAsRegistrar, kJunk, kUntouched},
    {L"0x10", kAsRegistrar, kJunk, kUntouched},
    // thousands separators: anywhere behind the first digit, groups of any size
    {L"1,000", kAsRegistrar, S_OK, 1000},
    {L"1,0,0", kAsRegistrar, S_OK, 100},
    {L"100,", kAsRegistrar, S_OK, 100},
    {L"5 ,", kAsRegistrar, S_OK, 5},
    {L",100", kAsRegistrar, kJunk, kUntouched},
    {L"1 000", kAsRegistrar, kJunk, kUntouched},
    // fractions round half to even
    {L"42.4", kAsRegistrar, S_OK, 42},
    {L"42.5", kAsRegistrar, S_OK, 42},
    {L"42.6", kAsRegistrar, S_OK, 43},
    {L"43.5", kAsRegistrar, S_OK, 44},
    {L".5", kAsRegistrar, S_OK, 0},
    {L"5.", kAsRegistrar, S_OK, 5},
    {L"1,000.5,5", kAsRegistrar, S_OK, 1001},
    {L"0.5000000000000000000000000000000001", kAsRegistrar, S_OK, 1},
    {L"4294967294.5", kAsRegistrar, S_OK, 4294967294u},
    {L"4294967295.5", kAsRegistrar, kOverflow, kUntouched},
    {L"-0.5", kAsRegistrar, S_OK, 0},
    {L"-0.6", kAsRegistrar, kOverflow, kUntouched},
    {L"1..2", kAsRegistrar, kJunk, kUntouched},
    {L".", kAsRegistrar, kJunk, kUntouched},
    // exponents
    {L"1e3", kAsRegistrar, S_OK, 1000},
    {L"1.5E1", kAsRegistrar, S_OK, 15},
    {L"25e-1", kAsRegistrar, S_OK, 2},
    {L"1e+2", kAsRegistrar, S_OK, 100},
    {L"1e,-2", kAsRegistrar, S_OK, 0},
    {L"1e-+2", kAsRegistrar, S_OK, 0},  // any minus before the digits makes it negative
    {L"1e10", kAsRegistrar, kOverflow, kUntouched},
    {L"1e3,5", kAsRegistrar, S_OK, 15000},  // a separator ends the exponent: 15e3
    {L"1e4294967296", kAsRegistrar, S_OK, 1},  // the exponent is counted in 32 bits
    {L"1e", kAsRegistrar, kJunk, kUntouched},
    {L"1e2.5", kAsRegistrar, kJunk, kUntouched},
    {L"1e2e3", kAsRegistrar, kJunk, kUntouched},
    {L".e2", kAsRegistrar, kJunk, kUntouched},
    {L"1d3", kAsRegistrar, kJunk, kUntouched},
    // the locale's currency sign, once before, any number behind
    {L"$5", kAsRegistrar, S_OK, 5},
    {L"5$$", kAsRegistrar, S_OK, 5},
    {L"$ 1,000.50", kAsRegistrar, S_OK, 1000},
    {L"$$5", kAsRegistrar, kJunk, kUntouched},
    {L"$1e3", kAsRegistrar, kJunk, kUntouched},
    {L"\uFFE55", kAsRegistrar, kJunk, kUntouched},
    {L"\uFFE55", kJapanese, S_OK, 5},
    {L"$5", kJapanese, kJunk, kUntouched},
    {L"$5", kUs, S_OK, 5},
    // parentheses make the number negative; a minus sign may stand for the ')'
    {L"(0)", kAsRegistrar, S_OK, 0},
    {L"( 5 )", kAsRegistrar, kOverflow, kUntouched},
    {L"(5))", kAsRegistrar, kOverflow, kUntouched},
    {L"(0-", kAsRegistrar, S_OK, 0},
    {L"(5", kAsRegistrar, kJunk, kUntouched},
    {L"5)", kAsRegistrar, kJunk, kUntouched},
    {L"((5))", kAsRegistrar, kJunk, kUntouched},
    // empty text and junk
    {L"", kAsRegistrar, kJunk, kUntouched},
    {L" ", kAsRegistrar, kJunk, kUntouched},
    {L"+", kAsRegistrar, kJunk, kUntouched},
    {L"()", kAsRegistrar, kJunk, kUntouched},
    {L"12a", kAsRegistrar, kJunk, kUntouched},
    {L"1 2", kAsRegistrar, kJunk, kUntouched},
    {L"\uFF15", kAsRegistrar, kJunk, kUntouched},  // a full-width digit
};

std::string Shown(const wchar_t* text)
{
    std::string shown;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c >= 0x20 && *c < 0x7F) {
            shown += static_cast<char>(*c);
        } else {
            char escaped[12];
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned>(*c));
            shown += escaped;
        }
    }
    return "'" + shown + "'";
}

TEST(NumberText, EveryRowOfTheTable)
{
    ASSERT_EQ(GetThreadLocale(), kUs) << "the table's locale 0 rows are for the US locale";
    for (const NumberTextCase& row : kNumberTextCases) {
        SCOPED_TRACE(Shown(row.text) + " in locale " + std::to_string(row.locale));
        std::wstring text = row.text;
        ULONG value = kUntouched;
        EXPECT_EQ(VarUI4FromStr(&text[0], row.locale, 0, &value), row.result);
        EXPECT_EQ(value, row.value);
    }
}

}  // namespace
