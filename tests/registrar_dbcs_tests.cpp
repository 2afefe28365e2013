// Double-byte text (code page 932, set by the test's environment): a trail byte is never taken
// for a delimiter, and no character is split.
#include "registrar/script_tokens.h"
#include "registrar_test_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Characters of code page 932 whose trail byte is a backslash.
const std::string kHyou = "\x95\x5C";  // U+8868
const std::string kSo = "\x83\x5C";    // U+30BD

std::string Repeat(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// NoRemove keeps the NuvraTestDbcs key itself when the script runs in removal mode, so only what
// the body names is taken away.
std::string Under(const std::string& body)
{
    return "HKCU { NoRemove NuvraTestDbcs { " + body + " } }";
}

class DoubleByteTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. Under another code page the byte
    // pairs would not be single characters and the expectations would mean nothing.
    void SetUp() override { ASSERT_EQ(GetACP(), 932u) << "the test needs LC_ALL=ja_JP.UTF-8"; }
    ScratchKey scratch{"NuvraTestDbcs"};
};

TEST_F(DoubleByteTest, TokensKeepWholeCharacters)
{
    struct Case {
        std::string text;
        HRESULT result;
        std::string token;
    };
    // The limit is in bytes and leaves out the quotes: 4092 + 2 = 4094 bytes are accepted, 4093 +
    // 2 = 4095 are refused, quoted or not.
    const Case cases[] = {
        {"'" + kHyou + "'", S_OK, kHyou},
        {kHyou + kSo + " x", S_OK, kHyou + kSo},
        {std::string(4092, 'k') + kHyou, S_OK, std::string(4092, 'k') + kHyou},
        {std::string(4093, 'k') + kHyou, DISP_E_EXCEPTION, ""},
        {"'" + std::string(4092, 'k') + kHyou + "'", S_OK, std::string(4092, 'k') + kHyou},
        {"'" + std::string(4093, 'k') + kHyou + "'", DISP_E_EXCEPTION, ""},
    };
    for (const Case& row : cases) {
        const char* current = row.text.c_str();
        char token[kTokenBufferSize];
        EXPECT_EQ(ReadToken(current, token), row.result) << row.text.size();
        if (row.result == S_OK) {
            EXPECT_EQ(std::string(token), row.token) << row.text.size();
        }
    }
    // The first text holds the byte 0x5C only as a trail byte; the second adds a real backslash
    // after it.
    EXPECT_FALSE(HoldsBackslash(kHyou.c_str()));
    EXPECT_TRUE(HoldsBackslash((kHyou + "\\").c_str()));
}

TEST_F(DoubleByteTest, TrailBackslashesAreNoDelimiters)
{
    // In the first list the trail byte 5C is followed by the digit 0. Read byte by byte, that pair
    // would pass for the \0 separator; the expected bytes 83 5c 30 00 00 show one string and the
    // end of the list. The second list has a real separator, hence 61 00 95 5c 00 00.
    ASSERT_EQ(RunTestScript(Under(kHyou + " = s '" + kSo + "' { val " + kSo + " = m '" + kSo +
                                  "0' val List = m 'a\\0" + kHyou + "' }"),
                            TRUE),
              S_OK);
    EXPECT_EQ(scratch.Dump(), kHyou + "\n" + kHyou + ":@=sz:" + kSo + "\n" + kHyou +
                                  ":List=multi:6100955c0000\n" + kHyou + ":" + kSo +
                                  "=multi:835c300000\n");
    // Removal goes by name: the script now gives both values as strings although they were written
    // as lists, and the key still goes.
    ASSERT_EQ(RunTestScript(Under(kHyou + " { val " + kSo + " = s 'x' val List = s 'x' }"), FALSE),
              S_OK);
    EXPECT_EQ(scratch.Dump(), "");
}

TEST_F(DoubleByteTest, VariableNamesAndValuesInDoubleByteText)
{
    // The table is in wide characters while the script is in bytes, so the name has to be
    // converted to be found. Its trail byte stands right before the closing percent sign.
    const Variables variables = {{L"\x8868", L"\x30BD"}};
    ASSERT_EQ(RunTestScript(Under("val V = s '%" + kHyou + "%'"), TRUE, variables), S_OK);
    EXPECT_EQ(scratch.Dump(), ":V=sz:" + kSo + "\n");
}

TEST_F(DoubleByteTest, ALongKeyNameIsRemovedWholeNotCut)
{
    // 260 bytes: with the name cut to 259 the removal would name half a character.
    const std::string longName = Repeat(kHyou, 130);
    // A neighbour of 258 bytes, one character shorter, which must survive the removal of the long
    // name.
    const std::string shorterSibling = Repeat(kHyou, 129);
    scratch.AddKeys(shorterSibling);
    ASSERT_EQ(RunTestScript(Under("'" + longName + "' = s 'x'"), TRUE), S_OK);
    ASSERT_TRUE(scratch.Dump() == shorterSibling + "\n" + shorterSibling + ":@=sz:seed\n" +
                                      longName + "\n" + longName + ":@=sz:x\n");
    EXPECT_EQ(RunTestScript(Under("'" + longName + "'"), FALSE), S_OK);
    EXPECT_TRUE(scratch.Dump() == shorterSibling + "\n" + shorterSibling + ":@=sz:seed\n");
}

}  // namespace
