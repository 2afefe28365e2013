// The automation conversion of text to a 32-bit unsigned number, as the registrar calls it for
// its d values. Its rules were measured by calling the system's conversion with test inputs; the
// table in tests/number_text_cases.h holds them and runs against both. The text is read in full
// first (a fault of form is a type mismatch), then its value is rounded and range-checked (a
// value out of range is an overflow).
#include "platform/host/host_api.h"

#include <cstdint>
#include <string>

namespace {

// Unicode's white space: what the system skips around a number.
bool IsBlank(OLECHAR c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The locale's currency sign; the decimal point and the thousands separator are '.' and ','
// in both locales the host layer knows.
OLECHAR CurrencySign(LCID locale)
{
    const LCID actual = locale == 0 ? GetThreadLocale() : locale;
    return (actual & 0x3FF) == 0x11 ? 0xFFE5 : L'$';  // Japanese: the full-width yen sign
}

int DigitValue(OLECHAR c, unsigned base)
{
    int value = -1;
    if (c >= L'0' && c <= L'9')
        value = c - L'0';
    else if (c >= L'a' && c <= L'f')
        value = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
        value = c - L'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

struct NumberText {
    unsigned base = 10;
    std::string digits;         // as written, leading zeros included
    int64_t scale = 0;          // the value is digits times ten to this power
    bool negative = false;      // a minus sign before or after, or parentheses
};

class NumberTextReader {
public:
    NumberTextReader(const OLECHAR* text, OLECHAR currencySign) : at(text), currency(currencySign)
    {
    }

    bool Read(NumberText& number)
    {
        ReadLeading();
        const bool body = IsBasePrefix() ? ReadBasedDigits(number) : ReadDecimal(number);
        if (!body || !ReadTrailing(number.base))
            return false;
        // An open parenthesis is closed by ')' or, as the system has it, by any minus sign.
        if (parenthesis && !closed && !leadingMinus && !trailingMinus)
            return false;
        number.negative = leadingMinus || trailingMinus || parenthesis;
        return true;
    }

private:
    // Blanks, and at most one each of '+', '-', '(' and the currency sign, in any order.
    void ReadLeading()
    {
        for (;; ++at) {
            if (IsBlank(*at))
                continue;
            if (!TakeOnce(L'+', leadingPlus) && !TakeOnce(L'-', leadingMinus) &&
                !TakeOnce(L'(', parenthesis) && !TakeOnce(currency, leadingCurrency))
                return;
        }
    }

    bool TakeOnce(OLECHAR sign, bool& seen)
    {
        if (*at != sign || seen)
            return false;
        seen = true;
        return true;
    }

    bool IsBasePrefix() const
    {
        return !leadingCurrency && at[0] == L'&' &&
               (at[1] == L'H' || at[1] == L'h' || at[1] == L'O' || at[1] == L'o');
    }

    // "&H1F", "&O17": digits of the base right behind the prefix; the value ignores any sign.
    bool ReadBasedDigits(NumberText& number)
    {
        number.base = at[1] == L'H' || at[1] == L'h' ? 16 : 8;
        for (at += 2; DigitValue(*at, number.base) >= 0; ++at)
            number.digits += static_cast<char>(*at);
        return !number.digits.empty();
    }

    // Digits with thousands separators anywhere behind the first digit, one decimal point, and
    // an exponent unless a currency sign came first. Before the exponent's first digit come any signs and separators; a separator
    // behind its digits ends it, and the digits after that belong to the number again.
    bool ReadDecimal(NumberText& number)
    {
        bool point = false;
        bool exponent = false;
        bool inExponent = false;
        bool exponentDigits = false;
        bool exponentNegative = false;
        uint32_t exponentValue = 0;  // the system's counter is 32 bits wide and wraps
        int64_t fractionDigits = 0;
        for (;; ++at) {
            if (*at >= L'0' && *at <= L'9') {
                if (inExponent) {
                    exponentValue = exponentValue * 10 + static_cast<uint32_t>(*at - L'0');
                    exponentDigits = true;
                } else {
                    number.digits += static_cast<char>(*at);
                    fractionDigits += point ? 1 : 0;
                }
            } else if (*at == L',' && !number.digits.empty()) {
                inExponent = inExponent && !exponentDigits;
            } else if (*at == L'.' && !point && !exponent) {
                point = true;
            } else if ((*at == L'e' || *at == L'E') && !exponent && !number.digits.empty() &&
                       !leadingCurrency) {
                exponent = inExponent = true;
            } else if (inExponent && !exponentDigits && (*at == L'+' || *at == L'-')) {
                exponentNegative = exponentNegative || *at == L'-';
            } else {
                break;
            }
        }
        if (number.digits.empty() || (exponent && !exponentDigits))
            return false;
        const auto written = static_cast<int64_t>(static_cast<int32_t>(exponentValue));
        number.scale = (exponentNegative ? -written : written) - fractionDigits;
        return true;
    }

    // Blanks, signs other than the one written before the number, ')' after '(', and for a
    // decimal number the currency sign and separators, in any order and number.
    bool ReadTrailing(unsigned base)
    {
        for (; *at != L'\0'; ++at) {
            if (*at == L')' && parenthesis)
                closed = true;
            else if (*at == L'-' && !leadingMinus)
                trailingMinus = true;
            else if (!IsBlank(*at) && !(*at == L'+' && !leadingPlus) &&
                     !(base == 10 && (*at == currency || *at == L',')))
                return false;
        }
        return true;
    }

    const OLECHAR* at;  // the character being read
    const OLECHAR currency;
    bool leadingPlus = false;
    bool leadingMinus = false;
    bool parenthesis = false;
    bool leadingCurrency = false;
    bool closed = false;
    bool trailingMinus = false;
};

constexpr uint64_t kLargest = 0xFFFFFFFFu;

HRESULT BasedValue(const NumberText& number, ULONG& value)
{
    uint64_t total = 0;
    for (char digit : number.digits) {
        total = total * number.base + static_cast<unsigned>(DigitValue(digit, number.base));
        if (total > kLargest)
            return DISP_E_OVERFLOW;
    }
    value = static_cast<ULONG>(total);
    return S_OK;
}

// The decimal value rounded to an integer, half to even.
HRESULT DecimalValue(const NumberText& number, ULONG& value)
{
    const size_t first = number.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = 0;
        return S_OK;
    }
    const std::string digits = number.digits.substr(first);
    const auto count = static_cast<int64_t>(digits.size());
    const int64_t whole = count + number.scale;  // digits before the decimal point
    if (whole > 10)
        return DISP_E_OVERFLOW;
    uint64_t total = 0;
    for (int64_t i = 0; i < whole; ++i)
        total = total * 10 + (i < count ? static_cast<unsigned>(digits[i] - '0') : 0);
    if (whole >= 0 && whole < count) {
        const int rounding = digits[whole] - '0';
        const bool beyondHalf = digits.find_first_not_of('0', whole + 1) != std::string::npos;
        if (rounding > 5 || (rounding == 5 && (beyondHalf || total % 2 == 1)))
            ++total;
    }
    if (total > kLargest || (number.negative && total != 0))
        return DISP_E_OVERFLOW;
    value = static_cast<ULONG>(total);
    return S_OK;
}

}  // namespace

HRESULT VarUI4FromStr(const OLECHAR* text, LCID locale, ULONG, ULONG* out)
{
    if (text == nullptr || out == nullptr)
        return E_INVALIDARG;
    NumberText number;
    if (!NumberTextReader(text, CurrencySign(locale)).Read(number))
        return DISP_E_TYPEMISMATCH;
    ULONG value = 0;
    const HRESULT hr = number.base == 10 ? DecimalValue(number, value) : BasedValue(number, value);
    if (SUCCEEDED(hr))
        *out = value;
    return hr;
}
