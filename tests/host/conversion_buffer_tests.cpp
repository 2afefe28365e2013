// The conversions' buffers in the host build, where clang and the sanitizers see them: short
// texts convert inside the caller's list, as in nuvra.dll, and a write past the piece a
// conversion was given is caught even while it stays inside the list's own bytes.
#include "module/text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ConversionCase {
    size_t characters;
    bool inside;  // within the list's 1,024 bytes: 4-byte wide characters here
};
const ConversionCase kConversionCases[] = {
    {0, true},
    {255, true},  // (255 + 1) * 4 = 1,024 bytes
    {256, false},
    {3000, false},
};

TEST(HostConversionBuffers, ShortTextsConvertInsideTheCallersList)
{
    for (const ConversionCase& row : kConversionCases) {
        SCOPED_TRACE(row.characters);
        const std::string text(row.characters, 'q');
        ConversionBufferList buffers;
        const wchar_t* wide = ConvertToWide(text.c_str(), buffers);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(buffers.IsEmpty(), row.inside);
        EXPECT_EQ(std::wstring(wide), std::wstring(text.begin(), text.end()));
        const std::wstring back(row.characters, L'r');
        const char* ansi = ConvertToAnsi(back.c_str(), buffers);
        ASSERT_NE(ansi, nullptr);
        EXPECT_EQ(std::string(ansi), std::string(row.characters, 'r'));
    }
}

TEST(HostConversionBuffersDeathTest, WritingPastAPieceIsCaught)
{
    const auto overrun = [] {
        ConversionBufferList buffers;
        auto* piece = static_cast<volatile char*>(buffers.Take(20));
        piece[20] = 'x';  // inside the list, past the piece
    };
    EXPECT_DEATH(overrun(), "use-after-poison");
}

}  // namespace
