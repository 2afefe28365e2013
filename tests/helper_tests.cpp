// Text conversion, its buffers and the failure helpers.
#include "module/failure_helpers.h"
#include "module/text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Takes the calling thread's own stack limits and compares addresses as integers, because the
// language does not order pointers into unrelated objects. The range is half open: the low limit
// belongs to the stack, the high one is just past it.
bool IsOnThisStack(const void* pointer)
{
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    const auto address = reinterpret_cast<ULONG_PTR>(pointer);
    return address >= low && address < high;
}

// Overwrites the stack below the caller's frame, where a buffer from a returned frame would lie.
__attribute__((noinline)) void ScribbleBelowCaller()
{
    // Volatile keeps the compiler from dropping writes to an array that nobody reads, and noinline
    // above gives it a frame of its own. At 4,096 bytes it reaches well past a 1,024-byte
    // conversion buffer left behind by a returned call.
    volatile char filler[4096];
    for (volatile char& c : filler)
        c = 'x';
}

struct BoundaryCase {
    // Counted without the terminator, for which the conversions need room as well.
    int characters;
    bool onStack;
};
// The rows close in on the 1,024-byte limit from both sides: 511 characters just fit, while 512
// need (512 + 1) * 2 = 1,026 bytes and must go to the heap.
const BoundaryCase kBoundaryCases[] = {
    {0, true},
    {1, true},
    {511, true},  // (511 + 1) * 2 = 1024 bytes
    {512, false},
    {5000, false},
};

TEST(ConvertToWide, SmallTextStaysOnTheCallersStackAndLargeTextGoesToTheHeap)
{
    for (const BoundaryCase& row : kBoundaryCases) {
        SCOPED_TRACE(row.characters);
        std::string text(row.characters, 'a');
        // A different last character shows a text that was cut short or shifted by one. The empty
        // row has no last character to replace.
        if (!text.empty())
            text.back() = 'z';
        // Made anew for each row, so no earlier conversion has used up its bytes. The result
        // points into this object or a block it owns, so it must outlive the checks on the
        // pointer.
        ConversionBufferList buffers;
        const wchar_t* wide = ConvertToWide(text.c_str(), buffers);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(IsOnThisStack(wide), row.onStack);
        // IsEmpty speaks of heap blocks only: a result held in the list's own bytes still leaves
        // it true.
        EXPECT_EQ(buffers.IsEmpty(), row.onStack);
        // The buffer belongs to this frame, not to a frame that has returned.
        ScribbleBelowCaller();
        EXPECT_EQ(std::wstring(wide), std::wstring(text.begin(), text.end()));
    }
}

// Shares the table with the wide direction, so the room is expected to be reckoned at two bytes
// per character here too. 512 letters become only 513 ANSI bytes, yet their row demands the heap.
TEST(ConvertToAnsi, SmallTextStaysOnTheCallersStackAndLargeTextGoesToTheHeap)
{
    for (const BoundaryCase& row : kBoundaryCases) {
        SCOPED_TRACE(row.characters);
        std::wstring text(row.characters, L'b');
        if (!text.empty())
            text.back() = L'y';
        ConversionBufferList buffers;
        const char* ansi = ConvertToAnsi(text.c_str(), buffers);
        ASSERT_NE(ansi, nullptr);
        EXPECT_EQ(IsOnThisStack(ansi), row.onStack);
        EXPECT_EQ(buffers.IsEmpty(), row.onStack);
        ScribbleBelowCaller();
        EXPECT_EQ(std::string(ansi), std::string(text.begin(), text.end()));
    }
}

TEST(ConvertText, NullTextGivesNullAndTakesNoBuffer)
{
    ConversionBufferList buffers;
    EXPECT_EQ(ConvertToWide(nullptr, buffers), nullptr);
    EXPECT_EQ(ConvertToAnsi(nullptr, buffers), nullptr);
    EXPECT_TRUE(buffers.IsEmpty());

    // Filled with letters and no terminator, so that even a lone terminator written to the front
    // for a null source would show.
    wchar_t wide[4] = {L'k', L'e', L'e', L'p'};
    char ansi[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(AnsiToWide(wide, nullptr, 4, CP_ACP), nullptr);
    EXPECT_EQ(WideToAnsi(ansi, nullptr, 4, CP_ACP), nullptr);
    EXPECT_EQ(wide[0], L'k');
    EXPECT_EQ(ansi[0], 'k');
    // A null destination is refused in the same way as a null source, even though the text itself
    // could be converted.
    EXPECT_EQ(AnsiToWide(nullptr, "text", 4, CP_ACP), nullptr);
    EXPECT_EQ(WideToAnsi(nullptr, L"text", 4, CP_ACP), nullptr);
}

TEST(ConvertText, FailedConversionGivesNullAndAnEmptyBuffer)
{
    wchar_t wide[3] = {L'k', L'k', L'k'};
    char ansi[3] = {'k', 'k', 'k'};
    // Eight characters and the terminator need nine places where three are given, so the
    // conversion must report null instead of a shortened text.
    EXPECT_EQ(AnsiToWide(wide, "too long", 3, CP_ACP), nullptr);
    EXPECT_EQ(WideToAnsi(ansi, L"too long", 3, CP_ACP), nullptr);
    EXPECT_EQ(AnsiToWide(wide, "ok", 3, 54321), nullptr);  // no such code page

    // The same buffer serves again after the failures, and "ok" with its terminator fills its
    // three places exactly.
    EXPECT_EQ(AnsiToWide(wide, "ok", 3, CP_ACP), wide);
    EXPECT_STREQ(wide, L"ok");
}

TEST(ConvertText, CodePageDecidesTheBytes)
{
    // "日本" in code page 932.
    const char shiftJis[] = "\x93\xfa\x96\x7b";
    // Four bytes become two wide characters, since each pair of bytes is one character here.
    // Naming the code page in the call keeps the result independent of the machine's own setting.
    wchar_t wide[8] = {};
    ASSERT_EQ(AnsiToWide(wide, shiftJis, 8, 932), wide);
    EXPECT_STREQ(wide, L"\x65e5\x672c");
    char ansi[8] = {};
    ASSERT_EQ(WideToAnsi(ansi, L"\x65e5\x672c", 8, 932), ansi);
    EXPECT_STREQ(ansi, shiftJis);
}

TEST(ConversionBufferList, BlocksAreAlignedAndFreedTogether)
{
    ConversionBufferList buffers;
    // 1 and 7 are no multiples of 8, so the alignment check below cannot pass merely because the
    // sizes happen to be round. AllocateBuffer takes a heap block even for one byte, unlike Take,
    // which tries the list's own bytes first.
    for (UINT32 bytes : {1u, 7u, 2048u}) {
        void* block = buffers.AllocateBuffer(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(block) % 8, 0u);
        std::memset(block, 0x5a, bytes);
    }
    EXPECT_FALSE(buffers.IsEmpty());
    buffers.FreeAll();
    EXPECT_TRUE(buffers.IsEmpty());
    // A request the heap cannot meet gives null and must not be linked into the list, which
    // therefore still reads as empty.
    EXPECT_EQ(buffers.AllocateBuffer(0x7FFFFFF0u), nullptr);  // the heap has no such block
    EXPECT_TRUE(buffers.IsEmpty());
    try {
        // This size lies 4 below 2^32, so adding a block's bookkeeping to it overflows 32 bits.
        // That is reported by an exception, whereas a heap that is merely short of memory gives
        // null.
        buffers.AllocateBuffer(0xFFFFFFFCu);
        ADD_FAILURE() << "an overflowing size must throw";
    } catch (const CModuleException& failure) {
        EXPECT_EQ(failure.hr, E_INVALIDARG);
    }
}

// RAII for the calling thread's locale.
struct ScopedThreadLocale {
    // Read when the object is made, so it must be declared before the first SetThreadLocale.
    // Restoring in the destructor also covers an ASSERT that leaves the test early.
    LCID saved = GetThreadLocale();
    ~ScopedThreadLocale() { SetThreadLocale(saved); }
};

struct LocaleCase {
    LCID locale;
    UINT codePage;  // 0: the process's ANSI code page
};
const LocaleCase kLocaleCases[] = {
    {0x0409, 1252},  // en-US
    {0x0411, 932},   // ja-JP
    {0x0419, 1251},  // ru-RU
    {0x0439, 0},     // hi-IN: Unicode only, reads "0"
    {0x0445, 0},     // bn-IN: Unicode only, reads "0"
};

TEST(ThreadLocaleCodePage, ReadsTheThreadLocaleAndFallsBackToTheAnsiCodePage)
{
    ScopedThreadLocale restore;
    for (const LocaleCase& row : kLocaleCases) {
        SCOPED_TRACE(row.locale);
        ASSERT_TRUE(SetThreadLocale(row.locale));
        // A 0 in the table stands for whatever GetACP returns on this machine, so those rows hold
        // under any system setting.
        const UINT expected = row.codePage != 0 ? row.codePage : GetACP();
        EXPECT_EQ(ThreadLocaleCodePage(), expected);
    }
}

TEST(ThreadLocaleCodePage, UnreadableLocaleGivesTheAnsiCodePage)
{
    // SetThreadLocale refuses these, so the reading is checked on the locale directly.
    for (LCID invalid : {LCID{0x12345}, LCID{0xFFFF}}) {
        SCOPED_TRACE(invalid);
        char text[7] = {};
        // First makes sure that the system really cannot read this locale; otherwise the next
        // check would not exercise the fallback.
        ASSERT_EQ(GetLocaleInfoA(invalid, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof(text)), 0);
        EXPECT_EQ(LocaleAnsiCodePage(invalid), GetACP());
    }
}

TEST(ConversionCodePage, FirstCallChoosesTheThreadAnsiCodePageOnceOnNt)
{
    // GetConversionCodePage is a function pointer shared by the whole program. The test sets it
    // back to the chooser to replay the first call, whose effect is to replace the pointer with
    // ThreadAnsiCodePage. The checks in between are EXPECTs, which do not return, so the last line
    // always restores it.
    const CodePageFunction saved = GetConversionCodePage;
    GetConversionCodePage = ChooseConversionCodePage;
    EXPECT_EQ(GetConversionCodePage(), static_cast<UINT>(CP_THREAD_ACP));
    EXPECT_EQ(GetConversionCodePage, &ThreadAnsiCodePage);
    EXPECT_EQ(GetConversionCodePage(), static_cast<UINT>(CP_THREAD_ACP));
    GetConversionCodePage = saved;
}

// One operation's sequence of requests, and for each whether it lands inside the list (true) or
// in a heap block (false); -1 for a refused one. The list's own 1,024 bytes are handed out in
// 8-byte steps.
struct TakeCase {
    std::vector<INT32> sizes;
    // Runs parallel to sizes: one entry for each request.
    std::vector<int> inside;
};
// In {512, 600, 8, 504} the 600 goes to the heap without using up the list, so 512 + 8 + 504 =
// 1,024 still fit. In {1, 1017} the 1 takes 8 bytes, leaving 1,016, one too few. A request for 0
// bytes gives a valid pointer and takes no room, and a negative one is refused and takes none
// either.
const TakeCase kTakeCases[] = {
    {{1024}, {1}},
    {{1025}, {0}},
    {{0, 1024}, {1, 1}},
    {{1, 1016}, {1, 1}},
    {{1, 1017}, {1, 0}},
    {{512, 600, 8, 504}, {1, 0, 1, 1}},
    {{1000, 1000, 16}, {1, 0, 1}},
    {{-1, 1024}, {-1, 1}},
};

TEST(ConversionBufferList, TakesFromItsOwnBytesUntilFullThenFromTheHeap)
{
    int row = 0;
    for (const TakeCase& take : kTakeCases) {
        SCOPED_TRACE(row++);
        ConversionBufferList buffers;
        // The list's own bytes are part of the object, so a piece lies inside when its whole
        // extent falls between the object's first byte and its end.
        const auto* listStart = reinterpret_cast<const unsigned char*>(&buffers);
        const unsigned char* listEnd = listStart + sizeof(buffers);
        std::vector<unsigned char*> pieces;
        for (size_t index = 0; index < take.sizes.size(); ++index) {
            SCOPED_TRACE(index);
            auto* piece = static_cast<unsigned char*>(buffers.Take(take.sizes[index]));
            // A refused request is stored as null too, which keeps the pieces in step with the
            // sizes for the overlap check.
            pieces.push_back(piece);
            if (take.inside[index] < 0) {
                EXPECT_EQ(piece, nullptr);
                continue;
            }
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(reinterpret_cast<ULONG_PTR>(piece) % 8, 0u);
            const bool inside = piece >= listStart && piece + take.sizes[index] <= listEnd;
            EXPECT_EQ(inside, take.inside[index] == 1);
            // Each piece gets its own number as filling, so a later piece that overlapped an
            // earlier one would overwrite that number.
            std::memset(piece, static_cast<int>(index + 1), static_cast<size_t>(take.sizes[index]));
        }
        // No piece overlaps another: each still holds what was written into it.
        for (size_t index = 0; index < pieces.size(); ++index) {
            for (INT32 at = 0; pieces[index] != nullptr && at < take.sizes[index]; ++at)
                ASSERT_EQ(pieces[index][at], index + 1) << "piece " << index << " byte " << at;
        }
        // Only a 0 in the table means a heap block; a refused request, -1, must leave the list
        // empty.
        const bool anyOnHeap = std::count(take.inside.begin(), take.inside.end(), 0) != 0;
        EXPECT_EQ(buffers.IsEmpty(), !anyOnHeap);
    }
}

// Several conversions of one operation: each result stays intact while the others are made.
TEST(ConvertText, ConversionsOfOneOperationKeepTheirResults)
{
    const std::string shortText(100, 's');
    const std::string longText(600, 'l');  // 1,202 bytes wide: past what the list holds
    ConversionBufferList buffers;
    const wchar_t* first = ConvertToWide(shortText.c_str(), buffers);
    const char* second = ConvertToAnsi(L"middle", buffers);
    const wchar_t* third = ConvertToWide(longText.c_str(), buffers);
    // Made after the heap block, yet still expected in the list: each short text takes (100 + 1) *
    // 2 = 202 bytes, so both and "middle" fit well within 1,024.
    const wchar_t* fourth = ConvertToWide(shortText.c_str(), buffers);
    ASSERT_TRUE(first && second && third && fourth);
    ScribbleBelowCaller();
    EXPECT_EQ(std::wstring(first), std::wstring(shortText.begin(), shortText.end()));
    EXPECT_STREQ(second, "middle");
    EXPECT_EQ(std::wstring(third), std::wstring(longText.begin(), longText.end()));
    EXPECT_EQ(std::wstring(fourth), std::wstring(shortText.begin(), shortText.end()));
    EXPECT_TRUE(IsOnThisStack(first) && IsOnThisStack(second) && IsOnThisStack(fourth));
    EXPECT_FALSE(IsOnThisStack(third));
}

struct Win32Case {
    DWORD code;
    HRESULT result;
    HRESULT lastErrorResult;  // the same code as the thread's last error after a failed call
};
// A plain code has its low 16 bits placed under 0x80070000: 87 is 0x57, giving 0x80070057, which
// is E_INVALIDARG. Values with the top bit set pass through unchanged.
const Win32Case kWin32Cases[] = {
    {0, S_OK, E_FAIL},  // a call that failed without saying why has still failed
    {5, static_cast<HRESULT>(0x80070005), static_cast<HRESULT>(0x80070005)},
    {87, E_INVALIDARG, E_INVALIDARG},
    // only the low 16 bits are kept
    {0x00012345, static_cast<HRESULT>(0x80072345), static_cast<HRESULT>(0x80072345)},
    // already an HRESULT
    {0x80070057, static_cast<HRESULT>(0x80070057), static_cast<HRESULT>(0x80070057)},
    {0x8000FFFF, E_UNEXPECTED, E_UNEXPECTED},
};

TEST(HresultFromWin32, MapsCodesAndPassesHresultsThrough)
{
    for (const Win32Case& row : kWin32Cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(HresultFromWin32(row.code), row.result);
        // Set directly before the reading, because other calls in between could change the
        // thread's last error.
        SetLastError(row.code);
        EXPECT_EQ(HresultFromLastError(), row.lastErrorResult);
    }
}

TEST(CheckedMultiply, FailsOutsideTheSigned32BitRange)
{
    struct Case {
        INT32 a;
        INT32 b;
        HRESULT result;
        INT32 product;
    };
    // The rows sit on both edges of the range. 46340 squared is 2,147,395,600 and fits, while
    // 46341 squared is 2,147,488,281 and exceeds 2,147,483,647. INT32_MIN * -1 is one past the
    // maximum, though INT32_MIN itself is a valid product.
    const Case cases[] = {
        {0x40000000, 2, E_INVALIDARG, 0},
        {-0x40000000, 2, S_OK, INT32_MIN},
        {0x7FFFFFFF, 1, S_OK, INT32_MAX},
        {INT32_MIN, -1, E_INVALIDARG, 0},
        {INT32_MIN, 1, S_OK, INT32_MIN},
        {46341, 46341, E_INVALIDARG, 0},
        {46340, 46340, S_OK, 2147395600},
        {-1, -1, S_OK, 1},
        {512, 2, S_OK, 1024},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.a << " * " << row.b);
        // A marker that no row yields as its product, so a write on failure would be noticed.
        INT32 out = 77;
        EXPECT_EQ(CheckedMultiply(&out, row.a, row.b), row.result);
        EXPECT_EQ(out, SUCCEEDED(row.result) ? row.product : 77);  // untouched on failure
    }
}

TEST(CheckedAdd, FailsPastTheUnsigned32BitRange)
{
    struct Case {
        UINT32 a;
        UINT32 b;
        HRESULT result;
        UINT32 sum;
    };
    // The pairs come in both orders, so a check that looks at only one operand fails. 0x80000000
    // twice wraps to exactly 0, the case where a sum looks harmless.
    const Case cases[] = {
        {0xFFFFFFFFu, 0, S_OK, 0xFFFFFFFFu},
        {0, 0xFFFFFFFFu, S_OK, 0xFFFFFFFFu},
        {0xFFFFFFFEu, 1, S_OK, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 1, E_INVALIDARG, 0},
        {1, 0xFFFFFFFFu, E_INVALIDARG, 0},
        {0x80000000u, 0x80000000u, E_INVALIDARG, 0},
        {0x7FFFFFFFu, 0x80000000u, S_OK, 0xFFFFFFFFu},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.a << " + " << row.b);
        UINT32 out = 77;
        EXPECT_EQ(CheckedAdd(&out, row.a, row.b), row.result);
        EXPECT_EQ(out, SUCCEEDED(row.result) ? row.sum : 77u);
        if (SUCCEEDED(row.result)) {
            // The throwing form must agree with the one returning an HRESULT, in its sum as well
            // as in the code its exception carries.
            EXPECT_EQ(CheckedAddOrThrow(row.a, row.b), row.sum);
        } else {
            try {
                CheckedAddOrThrow(row.a, row.b);
                ADD_FAILURE() << "no exception";
            } catch (const CModuleException& failure) {
                EXPECT_EQ(failure.hr, row.result);
            }
        }
    }
}

// S_OK when the call returned; otherwise the HRESULT of the CModuleException it threw.
template <class Call>
HRESULT ThrownResult(Call&& call)
{
    // Only CModuleException is turned into a result; another exception type leaves the helper and
    // fails the test.
    try {
        call();
        return S_OK;
    } catch (const CModuleException& failure) {
        return failure.hr;
    }
}

TEST(CheckCopyResult, ReturnsOrThrowsByErrorNumber)
{
    struct Case {
        int error;
        HRESULT thrown;  // S_OK: returns normally
    };
    // 12, 22 and 34 are the run time's ENOMEM, EINVAL and ERANGE. Truncation counts as success,
    // and numbers without a mapping of their own, negative ones included, become E_FAIL.
    const Case cases[] = {
        {0, S_OK},
        {80, S_OK},  // STRUNCATE
        {12, E_OUTOFMEMORY},
        {22, E_INVALIDARG},
        {34, E_INVALIDARG},
        {1, E_FAIL},
        {42, E_FAIL},
        {-1, E_FAIL},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(ThrownResult([&] { CheckCopyResult(row.error); }), row.thrown);
    }
}

TEST(CheckedCopies, ReportTheRunTimesErrorsAsExceptions)
{
    char small[4] = {};
    wchar_t wide[4] = {};
    unsigned char multibyte[4] = {};
    const auto* source = reinterpret_cast<const unsigned char*>("hello");

    // Four bytes are "abc" with its terminator, an exact fit; the six of "hello" below are too
    // many.
    EXPECT_EQ(ThrownResult([&] { CheckedMemoryCopy(small, sizeof(small), "abc", 4); }), S_OK);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(ThrownResult([&] { CheckedMemoryCopy(small, sizeof(small), "hello", 6); }),
              E_INVALIDARG);
    EXPECT_EQ(ThrownResult([&] { CheckedMemoryCopy(nullptr, 4, "abc", 4); }), E_INVALIDARG);

    EXPECT_EQ(ThrownResult([&] { CheckedStringCopy(small, sizeof(small), "abc"); }), S_OK);
    EXPECT_EQ(ThrownResult([&] { CheckedStringCopy(small, sizeof(small), "hello"); }),
              E_INVALIDARG);
    EXPECT_EQ(small[0], '\0');  // the run time empties the destination

    // With _TRUNCATE the copy keeps the three characters that fit and ends them, and the run
    // time's STRUNCATE passes as success. An explicit count of 5 asks for the whole text and fails
    // instead.
    EXPECT_EQ(ThrownResult([&] { CheckedWideStringCopy(wide, 4, L"hello", _TRUNCATE); }), S_OK);
    EXPECT_STREQ(wide, L"hel");
    EXPECT_EQ(ThrownResult([&] { CheckedWideStringCopy(wide, 4, L"hello", 5); }), E_INVALIDARG);

    EXPECT_EQ(ThrownResult([&] { CheckedMultibyteCopy(multibyte, 4, source, 2); }), S_OK);
    // Compares three bytes so that the terminator after "he" is checked as well.
    EXPECT_EQ(std::memcmp(multibyte, "he", 3), 0);
    EXPECT_EQ(ThrownResult([&] { CheckedMultibyteCopy(multibyte, 4, source, 5); }),
              E_INVALIDARG);
}

TEST(CopyWideString, CopiesOnlyWhatFitsWithItsTerminator)
{
    wchar_t destination[4] = {};
    EXPECT_TRUE(CopyWideString(destination, 4, L"abc"));
    EXPECT_STREQ(destination, L"abc");
    // "abcd" needs five places with its terminator, so it is refused where "abc" just fitted.
    EXPECT_FALSE(CopyWideString(destination, 4, L"abcd"));
    EXPECT_TRUE(CopyWideString(destination, 4, L""));
    EXPECT_STREQ(destination, L"");
}

TEST(IsSameGuid, ComparesAllSixteenBytes)
{
    const GUID a = {0x3F92D8BA, 0x811E, 0x43B7, {0x86, 0x91, 0xFD, 0x08, 0x85, 0x6B, 0xB7, 0xED}};
    for (size_t i = 0; i < sizeof(GUID); ++i) {
        SCOPED_TRACE(i);
        GUID b = a;
        // Flips a single bit of one byte per round, so a comparison that skipped any of the
        // sixteen bytes would fail in that round.
        reinterpret_cast<unsigned char*>(&b)[i] ^= 0x01;
        EXPECT_FALSE(IsSameGuid(a, b));
    }
    // A separate object, so that equality must come from the contents and not from a shared
    // address.
    const GUID copy = a;
    EXPECT_TRUE(IsSameGuid(a, copy));
}

TEST(ThrowModuleException, CarriesItsHresult)
{
    EXPECT_EQ(ThrownResult([] { ThrowModuleException(DISP_E_EXCEPTION); }), DISP_E_EXCEPTION);
}

}  // namespace
