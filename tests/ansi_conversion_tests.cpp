// Wide text to ANSI under a code page that needs more than two bytes a character: UTF-8, as a
// system whose ANSI code page is UTF-8 gives the conversions.
#include "module/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

UINT WINAPI Utf8CodePage()
{
    return CP_UTF8;
}

// The conversions' code page is UTF-8 while the fixture lives.
class Utf8Conversions : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetConversionCodePage;
        GetConversionCodePage = Utf8CodePage;
    }
    void TearDown() override { GetConversionCodePage = saved; }

    static std::string Expected(const std::wstring& text)
    {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string converted(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &converted[0], bytes, nullptr, nullptr);
        converted.pop_back();  // the terminator
        return converted;
    }

    CodePageFunction saved = nullptr;
};

struct Utf8Case {
    const char* name;
    const wchar_t* unit;  // repeated `count` times
    int count;
};
const Utf8Case kUtf8Cases[] = {
    {"ASCII", L"a", 100},
    {"two bytes a character, exactly the room given", L"\u00fc", 600},
    {"three bytes a character, short", L"\u65e5", 10},
    {"three bytes a character, 1,024 bytes and more", L"\u65e5", 400},
    {"three bytes a character, at the stack limit", L"\u65e5", 511},
    {"three bytes a character, long", L"\u65e5", 5000},
    {"four bytes a surrogate pair", L"\U0001F600", 300},
    {"mixed", L"a\u00fc\u65e5\U0001F600", 200},
};

TEST_F(Utf8Conversions, TextIsConvertedWholeWhateverItsBytesPerCharacter)
{
    for (const Utf8Case& row : kUtf8Cases) {
        SCOPED_TRACE(row.name);
        std::wstring text;
        for (int index = 0; index < row.count; ++index)
            text += row.unit;
        ConversionBufferList buffers;
        const char* converted = ConvertToAnsi(text.c_str(), buffers);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(std::string(converted), Expected(text));
    }
}

TEST_F(Utf8Conversions, EmptyAndNullTextStayAsTheyWere)
{
    ConversionBufferList buffers;
    const char* empty = ConvertToAnsi(L"", buffers);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(ConvertToAnsi(nullptr, buffers), nullptr);
    EXPECT_TRUE(buffers.IsEmpty());
}

}  // namespace
