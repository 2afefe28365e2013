// The case-blind comparison that the registrar asks for keywords, protected key names and
// variable names (lstrcmpiA), against one table of measured answers: whether two texts are
// equal. The same file runs under Wine against the system's comparison and in the host build
// against the host layer's stand-in, once in code page 1252 and once in 932, so the two agree
// row by row.
#include "platform/windows_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct CompareCase {
    UINT codePage;
    const char* a;
    const char* b;
    bool equal;
};

const CompareCase kCompareCases[] = {
    // ASCII: letters fold, and every other character counts.
    {1252, "ForceRemove", "FORCEREMOVE", true},
    {1252, "Val", "Va", false},
    {1252, "Val\x01", "Val", false},
    {1252, "V\x7F" "al", "Val", false},
    {1252, "No-Remove", "NoRemove", false},
    {1252, "No'Remove", "NoRemove", false},
    // Letters beyond ASCII fold to their capitals; accents count.
    {1252, "caf\xE9", "CAF\xC9", true},
    {1252, "\x9C", "\x8C", true},
    {1252, "\xFF", "\x9F", true},
    {1252, "\x83" "a", "\x83" "A", true},
    {1252, "Int\xE8rface", "INTERFACE", false},
    {1252, "\xAA", "A", false},
    {1252, "\xB2", "2", false},
    {1252, "\xBD", "1/2", false},
    {1252, "HK\xA0" "CR", "HKCR", false},
    // A soft hyphen weighs nothing.
    {1252, "CL\xAD" "SID", "CLSID", true},
    {1252, "\xAD\xAD" "Val", "VAL", true},
    {1252, "\xAD", "", true},
    // Ligatures weigh as their letters.
    {1252, "HKEY_CLA\xDF" "ES_ROOT", "HKEY_CLASSES_ROOT", true},
    {1252, "\xDF", "ss", true},
    {1252, "s-s", "\xDF", false},
    {1252, "\x8C", "oe", true},
    {1252, "\xC6\xE6", "AEAE", true},
    {1252, "\xDE" "x", "THX", true},
    {1252, "\xE6", "A\xAD" "E", true},
    // Code page 932: a trail byte is no letter; full-width, Greek and Cyrillic letters fold.
    {932, "\x83" "a", "\x83" "A", false},
    {932, "z\x83" "a", "Z\x83" "a", true},
    {932, "\x82\x81\x82\x82", "\x82\x60\x82\x61", true},
    {932, "\x83\xBF", "\x83\x9F", true},
    {932, "\x84\x70", "\x84\x40", true},
    // Width, kana kind and size count.
    {932, "\x82\x75\x82\x81\x82\x8C", "Val", false},
    {932, "\x83\x4A", "\x82\xA9", false},
    {932, "\x83\x41", "\x83\x40", false},
    {932, "\xB1", "\x83\x41", false},
    {932, "\x81\x60", "~", false},
    {932, "\x81\x5D", "-", false},
    // Squared units weigh as their letters.
    {932, "HK\x87\x74", "HKCC", true},
    {932, "HK\x87\x74", "hkcc", true},
    {932, "\x87\x6F\x87\x70", "MMCM", true},
    // A repeat mark after an ASCII character weighs as that character again, and only there.
    {932, "HKEY_CLAS\x81\x52" "ES_ROOT", "HKEY_CLASSES_ROOT", true},
    {932, "Va\x81\x5B" "l", "Vaal", true},
    {932, "x\xB0", "xx", true},
    {932, "1\x81\x52", "11", true},
    {932, "x\x81\x52\x81\x52", "xxx", true},
    {932, "x\x81\x5C", "x\x81\x5B", true},
    {932, "\x81\x52" "x", "xx", false},
    {932, "\x83\x4A\x81\x52", "\x83\x4A\x83\x4A", false},
    {932, "\x82\x60\x81\x52", "AA", false},
};

std::string Shown(const char* text)
{
    std::string shown;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += *c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            shown += escaped;
        }
    }
    return "'" + shown + "'";
}

TEST(TextCompare, EveryRowOfTheTableInThisCodePage)
{
    const UINT codePage = GetACP();
    ASSERT_TRUE(codePage == 1252 || codePage == 932) << "no rows for code page " << codePage;
    int rows = 0;
    for (const CompareCase& row : kCompareCases) {
        if (row.codePage != codePage)
            continue;
        SCOPED_TRACE(Shown(row.a) + " and " + Shown(row.b));
        EXPECT_EQ(lstrcmpiA(row.a, row.b) == 0, row.equal);
        EXPECT_EQ(lstrcmpiA(row.b, row.a) == 0, row.equal);
        ++rows;
    }
    EXPECT_GE(rows, 20);
}

}  // namespace
