// The token reader, the word tables, the variables and the expansion pass; no registry.
#include "registrar/reg_object.h"
#include "registrar/reg_script_parser.h"
#include "registrar/script_output_buffer.h"
#include "registrar/script_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Variables = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// The tokens read before a fault are kept, so a case can check how far the reader got.
struct TokenRun {
    std::vector<std::string> tokens;
    HRESULT result;  // of the first read that failed before the end of the text
};

// Reads text to its end in the way a caller of ReadToken has to: skip blanks, look for the end,
// then read. ReadToken moves current forward by reference, so the loop needs no position of its
// own. The first failure stops the run and keeps its code.
TokenRun ReadAllTokens(const std::string& text)
{
    TokenRun run{{}, S_OK};
    const char* current = text.c_str();
    char token[kTokenBufferSize];
    for (;;) {
        // Blanks have to go before the test for the end. Behind "a " only a blank is left, and
        // ReadToken would report that as a fault.
        SkipBlanks(current);
        if (*current == '\0')
            return run;
        run.result = ReadToken(current, token);
        if (FAILED(run.result))
            return run;
        // The buffer is reused for the next token, so its text is copied out here.
        run.tokens.emplace_back(token);
    }
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
    HRESULT result;
};

// The longest token holds 4094 bytes, and one byte more is refused. What counts is the token's
// text, not its spelling: the enclosing quotes are free, and 8188 quote characters inside them
// fold to 4094.
const std::string kBytes4094(4094, 'k');
const std::string kBytes4095(4095, 'k');

// In "''''" the first quote opens, the middle pair gives one quote and the last one closes. A
// closing quote ends its token without a blank, so 'Name'= s gives three tokens, whereas the plain
// Name=s stays one, because signs inside a word do not split it. In the last row the literal is
// split after \xA0, since a hex escape would otherwise take in the b that follows.
const TokenCase kTokenCases[] = {
    {"doubled quote", "'it''s'", {"it's"}, S_OK},
    {"empty quoted", "''", {""}, S_OK},
    {"only a quote", "''''", {"'"}, S_OK},
    {"quote first", "'''a'", {"'a"}, S_OK},
    {"unterminated", "'abc", {}, DISP_E_EXCEPTION},
    {"unterminated after tokens", "a b 'c", {"a", "b"}, DISP_E_EXCEPTION},
    {"signs inside a word", "Name=s", {"Name=s"}, S_OK},
    {"quoted name then signs", "'Name'= s", {"Name", "=", "s"}, S_OK},
    {"signs inside quotes", "'{ } = x\r\n y'", {"{ } = x\r\n y"}, S_OK},
    {"four blanks", "\ta\nb\rc d", {"a", "b", "c", "d"}, S_OK},
    {"vertical tab and form feed are no blanks", "a\vb c\fd", {"a\vb", "c\fd"}, S_OK},
    {"token behind a closing quote", "'a'b", {"a", "b"}, S_OK},
    {"guid in braces", "{A38C6108-AFE2-41D7-943C-5186D435B9F7} {",
     {"{A38C6108-AFE2-41D7-943C-5186D435B9F7}", "{"}, S_OK},
    {"4094 bytes plain", kBytes4094 + " x", {kBytes4094, "x"}, S_OK},
    {"4095 bytes plain", kBytes4095, {}, DISP_E_EXCEPTION},
    {"4094 bytes quoted", "'" + kBytes4094 + "'", {kBytes4094}, S_OK},
    {"4095 bytes quoted", "'" + kBytes4095 + "'", {}, DISP_E_EXCEPTION},
    {"4094 bytes quoted with doubled quotes", "'" + std::string(4094 * 2, '\'') + "'",
     {std::string(4094, '\'')}, S_OK},
    {"high bytes are no blanks", "a\xA0" "b", {"a\xA0" "b"}, S_OK},
};

TEST(ReadToken, ReadsTheTokensOfTheLanguage)
{
    for (const TokenCase& row : kTokenCases) {
        const TokenRun run = ReadAllTokens(row.text);
        // Compared even when a fault is expected: "a b 'c" must give a and b before it fails.
        EXPECT_EQ(run.tokens, row.tokens) << row.name;
        EXPECT_EQ(run.result, row.result) << row.name;
    }
}

TEST(ReadToken, LeavesTheEndingBlankAndStopsBehindTheClosingQuote)
{
    const char* text = "word\tnext";
    const char* current = text;
    char token[kTokenBufferSize];
    ASSERT_EQ(ReadToken(current, token), S_OK);
    // EXPECT_EQ on two char pointers compares the addresses, which is meant here: "word" is four
    // characters long, so current has to stand on the tab.
    EXPECT_EQ(current, text + 4);

    const char* quoted = "'a b'c";
    current = quoted;
    ASSERT_EQ(ReadToken(current, token), S_OK);
    // The quoted token takes five characters with its quotes, so current stands on the c directly
    // behind them.
    EXPECT_EQ(current, quoted + 5);
}

// ReadToken does not return an empty token for blanks. An empty token comes only from the quoted
// form '', so a caller has to rule out the end of the text first.
TEST(ReadToken, BlanksAloneAreNoToken)
{
    const char* current = " \t\r\n";
    char token[kTokenBufferSize];
    EXPECT_EQ(ReadToken(current, token), DISP_E_EXCEPTION);
}

// A quote closes the token unless a second one follows, which makes the two a pair standing for
// one quote. The end of the text counts as no second quote, so a lone "'" closes.
TEST(IsClosingQuote, LooksAtTheCharacterBehind)
{
    EXPECT_TRUE(IsClosingQuote("'"));
    EXPECT_TRUE(IsClosingQuote("' "));
    EXPECT_FALSE(IsClosingQuote("''"));
    EXPECT_FALSE(IsClosingQuote("a'"));
}

TEST(IsBlank, OnlyTheFourBlankBytes)
{
    // All 256 values are tried, so bytes from 0x80 up, negative where char is signed, are covered
    // along with the near misses 0x0B and 0x0C.
    for (int byte = 0; byte < 256; ++byte) {
        const bool blank = byte == 0x09 || byte == 0x0A || byte == 0x0D || byte == 0x20;
        EXPECT_EQ(IsBlank(static_cast<char>(byte)), blank) << byte;
    }
}

struct RootCase {
    const char* name;
    HKEY key;  // null: no root key
};

// The platform's own constants: a predefined key's handle is sign-extended on 64-bit Windows.
const RootCase kRootCases[] = {
    {"HKCR", HKEY_CLASSES_ROOT}, {"hkcr", HKEY_CLASSES_ROOT},
    {"HKCU", HKEY_CURRENT_USER}, {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKU", HKEY_USERS},  {"HKPD", HKEY_PERFORMANCE_DATA},
    {"hkdd", HKEY_DYN_DATA}, {"HKEY_DYN_DATA", HKEY_DYN_DATA},
    {"HKCC", HKEY_CURRENT_CONFIG}, {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"hkey_current_user", HKEY_CURRENT_USER}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS}, {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKEY_CLASSES", nullptr},
    {"HKC", nullptr}, {"", nullptr}, {"HKCR ", nullptr},
};

// Neither a shorter piece such as HKC nor a longer text such as "HKCR " with its blank may match;
// both give null.
TEST(LookupRootKey, FindsTheWholeNameInAnyCase)
{
    for (const RootCase& row : kRootCases)
        EXPECT_EQ(LookupRootKey(row.name), row.key) << row.name;
}

// The type of a row with known set to false is a filler and is never compared.
struct TypeCase {
    const char* letter;
    bool known;
    VARTYPE type;
};

const TypeCase kTypeCases[] = {
    {"s", true, VT_BSTR}, {"S", true, VT_BSTR}, {"m", true, 0x4008}, {"M", true, 0x4008},
    {"d", true, VT_UI4},  {"D", true, VT_UI4},  {"b", true, VT_UI1}, {"B", true, VT_UI1},
    {"SZ", false, 0},     {"q", false, 0},      {"", false, 0},      {"=", false, 0},
};

TEST(LookupValueType, FindsTheFourLettersAndLeavesTheCodeOtherwise)
{
    for (const TypeCase& row : kTypeCases) {
        // A marker that none of the rows uses as a type: if it is still there after the call, the
        // failed lookup did not write to its output.
        VARTYPE type = 0x7777;
        EXPECT_EQ(LookupValueType(row.letter, &type), row.known) << row.letter;
        EXPECT_EQ(type, row.known ? row.type : 0x7777) << row.letter;
    }
}

// The match covers the whole token on both sides: Value is too long for Val and Va is too short.
TEST(Words, MatchWholeTokensInAnyCase)
{
    EXPECT_TRUE(IsWord("val", "Val"));
    EXPECT_TRUE(IsWord("VAL", "Val"));
    EXPECT_TRUE(IsWord("forceremove", "ForceRemove"));
    EXPECT_FALSE(IsWord("Value", "Val"));
    EXPECT_FALSE(IsWord("Va", "Val"));
}

// The last three entries of refused repeat earlier names in another case. The comparison takes the
// whole name, so Software2, CLSIDs and Typelibs may be removed.
TEST(IsRemovableKeyName, RefusesTheTwelveProtectedNamesInAnyCase)
{
    const char* refused[] = {"AppID",   "CLSID",    "Component Categories", "FileType",
                             "Interface", "Hardware", "Mime", "SAM", "SECURITY", "SYSTEM",
                             "Software", "TypeLib",  "clsid", "SOFTWARE", "component categories"};
    for (const char* name : refused)
        EXPECT_FALSE(CRegScriptParser::IsRemovableKeyName(name)) << name;
    // The empty name counts as removable here, so this function is not what keeps an empty name
    // behind Delete or ForceRemove from reaching the enclosing key.
    const char* allowed[] = {"Software2", "CLSIDs", "Other", "", "App ID", "Typelibs"};
    for (const char* name : allowed)
        EXPECT_TRUE(CRegScriptParser::IsRemovableKeyName(name)) << name;
}

// Zero is the answer for '0' and for a character that is no hex digit, so a caller cannot tell the
// two apart from the result.
TEST(HexDigitValue, DigitsInEitherCaseAndZeroForTheRest)
{
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(CRegScriptParser::HexDigitValue(digits[i]), i);
        EXPECT_EQ(CRegScriptParser::HexDigitValue(static_cast<char>(toupper(digits[i]))), i);
    }
    // '/' and ':' lie just outside 0 to 9, '@' and 'G' just outside A to F, '`' and 'g' just
    // outside a to f, which is where a wrong range check would show.
    for (char other : {'g', 'G', 'z', ' ', '\'', '\0', '\xFF', '/', ':', '@', '`'})
        EXPECT_EQ(CRegScriptParser::HexDigitValue(other), 0) << static_cast<int>(other);
}

TEST(HoldsBackslash, AnywhereInTheName)
{
    EXPECT_TRUE(HoldsBackslash("Sub\\Key"));
    EXPECT_TRUE(HoldsBackslash("\\"));
    EXPECT_FALSE(HoldsBackslash("Sub/Key"));
}

// Variables

TEST(CRegObject, IUnknownCountsNothingAndHandsOutNothing)
{
    CRegObject registrar;
    // Starts as a non-null pointer so that the check below can see that the refused QueryInterface
    // leaves it alone.
    void* out = &registrar;
    EXPECT_EQ(registrar.QueryInterface(IID_IUnknown, &out), E_NOTIMPL);
    EXPECT_EQ(out, &registrar);
    // The answers are fixed, 1 and 0, whatever came before. The 0 from Release therefore does not
    // end the object, which lives here on the stack until its scope closes.
    EXPECT_EQ(registrar.AddRef(), 1u);
    EXPECT_EQ(registrar.AddRef(), 1u);
    EXPECT_EQ(registrar.Release(), 0u);
}

TEST(CRegObject, AddVariableRefusesNullsAndAddsNothing)
{
    CRegObject registrar;
    EXPECT_EQ(registrar.AddVariable(nullptr, L"x"), E_INVALIDARG);
    EXPECT_EQ(registrar.AddVariable(L"Name", nullptr), E_INVALIDARG);
    EXPECT_EQ(registrar.replacements.count, 0);
    // An empty value is valid, unlike a null one, and takes up an entry of its own.
    EXPECT_EQ(registrar.AddVariable(L"Name", L""), S_OK);
    EXPECT_EQ(registrar.replacements.count, 1);
}

// An entry added again under another case is stored as a third entry and does not replace the
// first. A lookup goes by the earliest match, so Module keeps the value "first" and "second" can
// be reached only by its index.
TEST(ReplacementMap, KeepsEveryEntryAndFindsTheEarliestIgnoringCase)
{
    CRegObject registrar;
    ASSERT_EQ(registrar.AddVariable(L"Module", L"first"), S_OK);
    ASSERT_EQ(registrar.AddVariable(L"Other", L"other"), S_OK);
    ASSERT_EQ(registrar.AddVariable(L"MODULE", L"second"), S_OK);
    const ReplacementMap& map = registrar.replacements;
    EXPECT_EQ(map.count, 3);
    EXPECT_EQ(map.FindIndex("module"), 0);
    EXPECT_EQ(map.FindIndex("other"), 1);
    EXPECT_EQ(map.FindIndex("Missing"), -1);
    EXPECT_STREQ(map.FindValue("Module"), L"first");
    EXPECT_EQ(map.FindValue("Missing"), nullptr);
    EXPECT_STREQ(map.names[2], "MODULE");
    EXPECT_STREQ(map.values[2], L"second");

    // Clearing also resets the names array to null, and a lookup in the emptied map must still
    // answer with null.
    EXPECT_EQ(registrar.ClearVariables(), S_OK);
    EXPECT_EQ(registrar.replacements.count, 0);
    EXPECT_EQ(registrar.replacements.names, nullptr);
    EXPECT_EQ(registrar.replacements.FindValue("Module"), nullptr);
}

TEST(ReplacementMap, AddEntryRefusesNulls)
{
    ReplacementMap map;
    EXPECT_FALSE(map.AddEntry(nullptr, L"x"));
    EXPECT_FALSE(map.AddEntry("x", nullptr));
    EXPECT_EQ(map.count, 0);
}

// For a row that fails, expanded is left empty and not compared; there the output pointer itself
// must be null.
struct ExpansionCase {
    const char* name;
    std::string text;
    Variables variables;
    HRESULT result;
    std::string expanded;
};

// A variable name may have up to 31 bytes. One of 32 fails with E_FAIL even though the variable
// was added, while a name that fits but is unknown gives DISP_E_EXCEPTION.
const std::string kName31(31, 'N');
const std::string kName32(32, 'N');
// The table below keeps bare pointers into these strings, so they have to be defined before it and
// live as long as it does.
const std::wstring kWideName31(31, L'N');
const std::wstring kWideName32(32, L'N');

// An inserted value is not scanned again: with A set to %B%, the text %A% gives %B% although B
// exists. In %A%%B% the second percent sign closes A and the third opens B, so the two in the
// middle are not taken as a pair.
const ExpansionCase kExpansionCases[] = {
    {"percent pair", "100%%", {}, S_OK, "100%"},
    {"pairs only", "%%%%", {}, S_OK, "%%"},
    {"empty script", "", {}, S_OK, ""},
    {"variable added under another case", "x '%MODULE%' y", {{L"Module", L"C:\\m.dll"}}, S_OK,
     "x 'C:\\m.dll' y"},
    {"first value wins", "%Module%", {{L"Module", L"first"}, {L"Module", L"second"}}, S_OK,
     "first"},
    {"empty value", "'%APPID%'", {{L"APPID", L""}}, S_OK, "''"},
    {"value holding percent inserted once", "%A%", {{L"A", L"%B%"}, {L"B", L"no"}}, S_OK, "%B%"},
    {"name of 31 bytes", "<%" + kName31 + "%>", {{kWideName31.c_str(), L"v"}}, S_OK, "<v>"},
    {"name of 32 bytes", "<%" + kName32 + "%>", {{kWideName32.c_str(), L"v"}}, E_FAIL, ""},
    {"unknown name", "%Missing%", {{L"Module", L"m"}}, DISP_E_EXCEPTION, ""},
    {"empty name", "%%%", {}, DISP_E_EXCEPTION, ""},
    {"lone percent", "%", {}, DISP_E_EXCEPTION, ""},
    {"percent last", "abc %", {}, DISP_E_EXCEPTION, ""},
    {"no closing percent", "%Module", {{L"Module", L"m"}}, DISP_E_EXCEPTION, ""},
    {"two variables side by side", "%A%%B%", {{L"A", L"1"}, {L"B", L"2"}}, S_OK, "12"},
};

TEST(ExpandVariables, ReplacesNamesAndPercentPairs)
{
    for (const ExpansionCase& row : kExpansionCases) {
        // A fresh registrar for each row, because the earliest of equal names wins and a variable
        // left over from an earlier row would hide the new one.
        CRegObject registrar;
        for (const auto& variable : row.variables)
            ASSERT_EQ(registrar.AddVariable(variable.first, variable.second), S_OK) << row.name;
        CRegScriptParser parser(&registrar);
        // A bogus non-null start, so that a null after a failure must come from ExpandVariables
        // itself.
        char* expanded = reinterpret_cast<char*>(1);
        EXPECT_EQ(ExpandVariables(parser, row.text.c_str(), &expanded), row.result) << row.name;
        if (row.result == S_OK) {
            ASSERT_NE(expanded, nullptr) << row.name;
            EXPECT_EQ(std::string(expanded), row.expanded) << row.name;
        } else {
            EXPECT_EQ(expanded, nullptr) << row.name;
        }
        // The expanded text belongs to the caller and comes from the COM task allocator. After a
        // failure the pointer is null, which CoTaskMemFree accepts.
        CoTaskMemFree(expanded);
    }
}

TEST(ExpandVariables, RefusesNullPointers)
{
    CRegObject registrar;
    CRegScriptParser parser(&registrar);
    char* expanded = nullptr;
    EXPECT_EQ(ExpandVariables(parser, nullptr, &expanded), E_POINTER);
    EXPECT_EQ(ExpandVariables(parser, "x", nullptr), E_POINTER);
}

// The script of 16 characters grows to 10004 bytes: two values of 5000 and four brackets. That is
// far more than the 1000 bytes a ScriptOutputBuffer starts with for a text this short.
TEST(ExpandVariables, GrowsPastItsFirstCapacity)
{
    CRegObject registrar;
    const std::wstring longValue(5000, L'v');
    ASSERT_EQ(registrar.AddVariable(L"Long", longValue.c_str()), S_OK);
    CRegScriptParser parser(&registrar);
    char* expanded = nullptr;
    ASSERT_EQ(ExpandVariables(parser, "[%Long%][%Long%]", &expanded), S_OK);
    EXPECT_EQ(std::string(expanded), "[" + std::string(5000, 'v') + "][" +
                                         std::string(5000, 'v') + "]");
    CoTaskMemFree(expanded);
}

TEST(ScriptOutputBuffer, StartsAtTwiceTheInputOrAThousandAndDoubles)
{
    // Twice the input is used from 100 up: 49 would give 98 and gets 1000 instead, while 50 gives
    // exactly 100 and keeps it.
    EXPECT_EQ(ScriptOutputBuffer(0).capacity, 1000);
    EXPECT_EQ(ScriptOutputBuffer(49).capacity, 1000);
    EXPECT_EQ(ScriptOutputBuffer(50).capacity, 100);
    ScriptOutputBuffer buffer(60);
    ASSERT_TRUE(buffer.IsReady());
    const std::string text(118, 'x');
    // 118 characters and the final null need 119 of the 120 bytes, so the capacity stays.
    ASSERT_TRUE(buffer.AppendText(text.c_str(), 118));
    EXPECT_EQ(buffer.capacity, 120);
    // The 119th character with its null would just fill the 120 bytes, yet the buffer doubles
    // already: at least one byte beyond the null has to stay free.
    ASSERT_TRUE(buffer.AppendCharacter("y"));
    EXPECT_EQ(buffer.capacity, 240);
    ASSERT_TRUE(buffer.AppendWideText(L"z"));
    EXPECT_EQ(buffer.length, 120);
    // Building the string from data alone relies on the buffer keeping its text null-terminated
    // after each append.
    EXPECT_EQ(std::string(buffer.data), text + "yz");
    EXPECT_FALSE(buffer.AppendWideText(nullptr));
    EXPECT_FALSE(buffer.AppendText("x", -1));
}

TEST(RunScript, StopsAtTheExpansionFaultBeforeParsing)
{
    // Nothing is parsed: the root-key fault behind the bad variable is never reached.
    CRegObject registrar;
    CRegScriptParser parser(&registrar);
    // The two faults have different codes, which tells them apart: E_FAIL comes from the name of
    // 32 bytes, while the unknown root key Bogus would give DISP_E_EXCEPTION although it stands
    // first in the text.
    EXPECT_EQ(parser.RunScript(("Bogus %" + kName32 + "%").c_str(), TRUE), E_FAIL);
    EXPECT_EQ(parser.RunScript(nullptr, TRUE), E_POINTER);
    // An empty text has nothing to do and succeeds in both modes. Blanks alone count as text
    // without a root key and fail.
    EXPECT_EQ(parser.RunScript("", TRUE), S_OK);
    EXPECT_EQ(parser.RunScript("", FALSE), S_OK);
    EXPECT_EQ(parser.RunScript(" \r\n\t", TRUE), DISP_E_EXCEPTION);
}

}  // namespace
