// regscript: where a broken script is wrong and in what words, what a plan lists, and the exit
// codes of the program itself.
#include "program_run.h"
#include "tools/regscript/script_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Tests the script checker from two sides. In process, CheckScript runs a broken script and the
// ScriptFault it fills in is compared by result code, line, column and words. From outside,
// RunRegscript starts the program itself and its exit code and printed text are judged, with
// TempFile writing the scripts it reads. Positions refer to the script as written, while the
// faults are found in the expanded text; the path given here has a blank and an apostrophe, so its
// expansion differs from the reference in length, splits into two tokens when unquoted, and holds
// a doubled quote.
const ScriptVariables kVariables = StandardVariables(L"C:\\Program Files\\it's\\nuvra.dll");

std::string Nested(int levels)
{
    std::string text = "HKCR\n";
    for (int i = 0; i < levels; ++i)
        text += "{ K\n";
    return text;
}

// One broken script and the fault it must give. The scripts differ in a single point where
// possible, so that a row failing names the rule that changed.
struct FaultCase {
    const char* kind;
    // A std::string and not a literal, because several rows build their text from repeated
    // characters or from Nested.
    std::string script;
    HRESULT hr;  // registering, the first of the two runs
    size_t line;
    // Counts a tab as one and a %NAME% by its written length. In the row "unclosed quote" the tab
    // is column 1, '%MODULE%' with its quotes takes 8 to 17, and the quote left open stands at 31,
    // however long the module path is.
    size_t column;
    // A part of the message that has to occur in it, so a row can leave out advice that follows
    // the fault.
    const char* words;
};

// Each line starts with a tab; %MODULE% before a fault on its line shifts the expanded text.
const FaultCase kFaultCases[] = {
    {"unknown root key", "HKXX\r\n{\r\n}\r\n", DISP_E_EXCEPTION, 1, 1,
     "expected a root key such as HKCR or HKLM, found 'HKXX'"},
    {"byte-order mark", "\xEF\xBB\xBFHKCR\r\n{\r\n}\r\n", DISP_E_EXCEPTION, 1, 1,
     "starts with a UTF-8 byte-order mark"},
    {"text after the last block", "HKCR\r\n{\r\n}\r\n}\r\n", DISP_E_EXCEPTION, 4, 1,
     "text after the last root block"},
    {"root key without a block", "HKCR\r\n\tA\r\n", DISP_E_EXCEPTION, 2, 2,
     "expected '{' after the root key 'HKCR', found 'A'"},
    {"unclosed quote", "HKCR\r\n{\r\n\tA = s '%MODULE%' { val B = s 'open\r\n}\r\n",
     DISP_E_EXCEPTION, 3, 31, "quoted text is not closed"},
    {"end inside a block", "HKCR\r\n{\r\n\tA\r\n", DISP_E_EXCEPTION, 4, 1,
     "the script ends inside a block"},
    {"token too long", "HKCR { " + std::string(5000, 'k') + " }", DISP_E_EXCEPTION, 1, 8,
     "longer than 4094 bytes"},
    // 4,094 bytes fit; one more is too long even when the quote is closed.
    {"quoted text too long", "HKCR { A = s '" + std::string(4095, 'q') + "' }",
     DISP_E_EXCEPTION, 1, 14, "longer than 4094 bytes"},
    {"quoted text too long and unclosed", "HKCR { A = s '" + std::string(4095, 'q'),
     DISP_E_EXCEPTION, 1, 14, "longer than 4094 bytes"},
    {"unclosed quote at the end", "HKCR { A = s 'x }", DISP_E_EXCEPTION, 1, 14,
     "quoted text is not closed"},
    {"nothing but blanks", " \r\n\t\r\n ", DISP_E_EXCEPTION, 3, 2,
     "the script holds nothing but blanks"},
    // The second token of the unquoted module path starts inside the expansion: the fault is
    // reported at the '%' of the reference.
    {"fault inside an expansion", "HKCR\r\n{\r\n\tval V = s %MODULE%\r\n}\r\n",
     DISP_E_EXCEPTION, 3, 12, "key name 'Files\\it''s\\nuvra.dll' holds a backslash"},
    {"fault behind two expansions", "HKCR { A = s '%MODULE%%%' B = s '%APPID%' C = q 'x' }",
     DISP_E_EXCEPTION, 1, 47, "unknown value type 'q'"},
    {"backslash in a key name", "HKCR\r\n{\r\n\tA = s '%MODULE%' 'A\\B'\r\n}\r\n",
     DISP_E_EXCEPTION, 3, 19, "key name 'A\\B' holds a backslash"},
    {"empty key name", "HKCR\r\n{\r\n\tA { '' }\r\n}\r\n", DISP_E_EXCEPTION, 3, 6,
     "empty key name"},
    {"long value name", "HKCR { val '" + std::string(260, 'v') + "' = s 'x' }",
     DISP_E_EXCEPTION, 1, 12, "value name of 260 bytes"},
    {"value name without =", "HKCR\r\n{\r\n\tval Name s 'x'\r\n}\r\n", DISP_E_EXCEPTION, 3, 11,
     "expected '=' after the value name 'Name', found 's'"},
    {"unknown value type", "HKCR\r\n{\r\n\tA = s '%MODULE%'\r\n\tB = q 'x'\r\n}\r\n",
     DISP_E_EXCEPTION, 4, 6, "unknown value type 'q'"},
    {"block behind a value", "HKCR\r\n{\r\n\tval V = s 'x' { }\r\n}\r\n", DISP_E_EXCEPTION, 3, 16,
     "a block behind a value"},
    {"block behind Delete", "HKCR\r\n{\r\n\tDelete Old { }\r\n}\r\n", DISP_E_EXCEPTION,
     3, 13, "a block behind a Delete entry"},
    // The root block is level 1: the "{" on line 514 opens level 513.
    {"blocks too deep", Nested(600), DISP_E_EXCEPTION, 514, 1,
     "blocks nest deeper than 512 levels"},
    {"not a number", "HKCR\r\n{\r\n\tval N = d '%MODULE%'\r\n}\r\n", DISP_E_TYPEMISMATCH, 3, 12,
     "'C:\\Program Files\\it's\\nuvra.dll' is not a number for a d value"},
    {"number past 32 bits", "HKCR\r\n{\r\n\tval N = d '4294967296'\r\n}\r\n", DISP_E_OVERFLOW, 3,
     12, "'4294967296' does not fit a d value"},
    {"odd binary digits", "HKCR\r\n{\r\n\tval B = b 'ABC'\r\n}\r\n", E_FAIL, 3, 12,
     "binary value 'ABC' has an odd number of hex digits"},
    {"missing variable", "HKCR\r\n{\r\n\tA = s '%MODULE%\\%Nope%'\r\n}\r\n", DISP_E_EXCEPTION, 3,
     18, "variable %Nope% is not defined"},
    {"unclosed variable", "HKCR\r\n{\r\n\tA = s '100%'\r\n}\r\n", DISP_E_EXCEPTION, 3,
     12, "a '%' opens a variable that no '%' closes"},
    {"variable name too long",
     "HKCR { A = s '%" + std::string(32, 'N') + "%' }", E_FAIL, 1, 15,
     "is longer than 31 characters"},
    {"key name the registry refuses", "HKCR\r\n{\r\n\t" + std::string(256, 'k') + "\r\n}\r\n",
     HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), 3, 2,
     "the registry refused the key"},
};

TEST(RegscriptCheck, NamesTheLineColumnAndFaultOfEachKind)
{
    for (const FaultCase& row : kFaultCases) {
        // A new fault for each row, so that nothing from the row before can satisfy the checks.
        ScriptFault fault{};
        // A script that passes leaves no fault to compare, so the test ends here instead of
        // judging empty fields.
        ASSERT_FALSE(CheckScript(row.script, kVariables, fault)) << row.kind;
        EXPECT_EQ(fault.hr, row.hr) << row.kind;
        // All rows fail while registering; none gets as far as the unregistration that would
        // follow.
        EXPECT_EQ(fault.registering, TRUE) << row.kind;
        EXPECT_EQ(fault.position.line, row.line) << row.kind;
        EXPECT_EQ(fault.position.column, row.column) << row.kind;
        // The full message is printed on a mismatch, because the row holds just a part of the
        // words expected.
        EXPECT_NE(fault.message.find(row.words), std::string::npos)
            << row.kind << ": " << fault.message;
    }
}

// A script of ten megabytes, with a reference to expand on every other line and a fault on its
// last: registration walks it all, its take-back walks it all again in the other mode, and the
// fault is placed by its line and column, within the test's time limit.
TEST(RegscriptCheck, ChecksATenMegabyteScript)
{
    std::string script = "HKCR\r\n{\r\n\tNuvraBig\r\n\t{\r\n";
    // The four lines of the opening text. Each turn of the loop below adds two, so lines is the
    // number of the last line written when it ends.
    size_t lines = 4;
    // One key with a hundred thousand sub-keys and as many values of its own.
    for (int i = 0; script.size() < 10000000; ++i, lines += 2)
        script += "\t\tKey" + std::to_string(i) + " = s '%MODULE%' { val N = d '" +
                  std::to_string(i) + "' }\r\n\t\tval V" + std::to_string(i) + " = d '" +
                  std::to_string(i) + "'\r\n";
    // The faulty line follows directly, hence lines + 1. Its column is 16: two tabs, Bad, the
    // seven characters of %APPID%, then a blank, an equals sign and a blank take 1 to 15. An
    // offset counted in the expanded text would give another number.
    script += "\t\tBad%APPID% = q 'x'\r\n\t}\r\n}\r\n";
    ScriptFault fault{};
    ASSERT_FALSE(CheckScript(script, kVariables, fault));
    EXPECT_EQ(fault.position.line, lines + 1);
    EXPECT_EQ(fault.position.column, 16u);
    EXPECT_NE(fault.message.find("unknown value type 'q'"), std::string::npos) << fault.message;
}

TEST(RegscriptCheck, FormatsAFaultTheWayCompilersDo)
{
    ScriptFault fault{};
    // Delete Old with its value passes, so the fault is that of the next entry, whose opening
    // quote is the 27th character.
    ASSERT_FALSE(CheckScript("HKCR { Delete Old = s 'x' 'A\\B' }", kVariables, fault));
    // The file name is handed in because the fault does not carry one. The result code comes last,
    // with the run in which it arose.
    EXPECT_EQ(FormatFault("a.rgs", fault),
              "a.rgs:1:27: error: key name 'A\\B' holds a backslash: name one key a level "
              "(0x80020009 when registering)");
}

// The arguments enter the command line as they are, so a caller does any quoting or escaping
// itself. REGSCRIPT has to be defined by the build as the program's path.
ProgramRun RunRegscript(const std::string& arguments)
{
    return RunCapturing(std::string(REGSCRIPT) + " " + arguments);
}

// Spelled out here rather than read from the script, so that a changed class identifier in the
// script makes the plan tests fail.
const std::string kClassKey = "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}";

TEST(RegscriptProgram, PlansExactlyTheClassEntriesOfTheModuleScript)
{
    // The literal puts two backslashes on the command line for each one that the program is to
    // receive: the plan below shows C:\x\nuvra.dll.
    const ProgramRun run = RunRegscript("plan " NUVRA_MODULE_SCRIPT
                                        " --var Module=C:\\\\x\\\\nuvra.dll");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The version-independent name; the entries of the versioned one are made by adding .1 to it.
    const std::string progId = "HKCR\\Nuvra.QelAutoUpdate";
    // The order matters as much as the lines. Registration creates a key, writes its default value
    // and then goes down into its sub-keys. Unregistration works from the inside out, taking a
    // key's sub-keys before its own values and the key itself. HKCR\CLSID is created on the empty
    // registry but does not appear among the removals, since it is shared by all classes.
    const std::string expected =
        "registration:\n"
        "  create key       " + progId + ".1\n"
        "  write value      " + progId + ".1:@=sz:QelAutoUpdate Class\n"
        "  create key       " + progId + ".1\\CLSID\n"
        "  write value      " + progId + ".1\\CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
        "  create key       " + progId + "\n"
        "  write value      " + progId + ":@=sz:QelAutoUpdate Class\n"
        "  create key       " + progId + "\\CLSID\n"
        "  write value      " + progId + "\\CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
        "  create key       " + progId + "\\CurVer\n"
        "  write value      " + progId + "\\CurVer:@=sz:Nuvra.QelAutoUpdate.1\n"
        "  create key       HKCR\\CLSID\n"
        "  create key       " + kClassKey + "\n"
        "  write value      " + kClassKey + ":@=sz:QelAutoUpdate Class\n"
        "  create key       " + kClassKey + "\\ProgID\n"
        "  write value      " + kClassKey + "\\ProgID:@=sz:Nuvra.QelAutoUpdate.1\n"
        "  create key       " + kClassKey + "\\VersionIndependentProgID\n"
        "  write value      " + kClassKey + "\\VersionIndependentProgID:@=sz:Nuvra.QelAutoUpdate\n"
        "  create key       " + kClassKey + "\\Programmable\n"
        "  create key       " + kClassKey + "\\InprocServer32\n"
        "  write value      " + kClassKey + "\\InprocServer32:@=sz:C:\\x\\nuvra.dll\n"
        "  write value      " + kClassKey + "\\InprocServer32:ThreadingModel=sz:Apartment\n"
        "  create key       " + kClassKey + "\\TypeLib\n"
        "  write value      " + kClassKey +
        "\\TypeLib:@=sz:{3F92D8BA-811E-43B7-8691-FD08856BB7ED}\n"
        "unregistration:\n"
        "  remove value     " + progId + ".1\\CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
        "  remove key       " + progId + ".1\\CLSID\n"
        "  remove value     " + progId + ".1:@=sz:QelAutoUpdate Class\n"
        "  remove key       " + progId + ".1\n"
        "  remove value     " + progId + "\\CLSID:@=sz:{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n"
        "  remove key       " + progId + "\\CLSID\n"
        "  remove value     " + progId + "\\CurVer:@=sz:Nuvra.QelAutoUpdate.1\n"
        "  remove key       " + progId + "\\CurVer\n"
        "  remove value     " + progId + ":@=sz:QelAutoUpdate Class\n"
        "  remove key       " + progId + "\n"
        "  remove value     " + kClassKey + "\\ProgID:@=sz:Nuvra.QelAutoUpdate.1\n"
        "  remove key       " + kClassKey + "\\ProgID\n"
        "  remove value     " + kClassKey + "\\VersionIndependentProgID:@=sz:Nuvra.QelAutoUpdate\n"
        "  remove key       " + kClassKey + "\\VersionIndependentProgID\n"
        "  remove key       " + kClassKey + "\\Programmable\n"
        "  remove value     " + kClassKey + "\\InprocServer32:ThreadingModel=sz:Apartment\n"
        "  remove value     " + kClassKey + "\\InprocServer32:@=sz:C:\\x\\nuvra.dll\n"
        "  remove key       " + kClassKey + "\\InprocServer32\n"
        "  remove value     " + kClassKey +
        "\\TypeLib:@=sz:{3F92D8BA-811E-43B7-8691-FD08856BB7ED}\n"
        "  remove key       " + kClassKey + "\\TypeLib\n"
        "  remove value     " + kClassKey + ":@=sz:QelAutoUpdate Class\n"
        "  remove key       " + kClassKey + "\n";
    // Compares the whole output, so an additional line, such as a key that the script should not
    // touch, fails as well as a missing one.
    EXPECT_EQ(run.output, expected);
}

// Writes the bytes under a fixed name in the test's temporary folder and returns the path. The
// name has to differ between files needed at the same time, as a second call with the same one
// replaces the first.
std::string TempFile(const std::string& name, const std::string& bytes)
{
    const std::string path = testing::TempDir() + name;
    // Binary mode keeps the line ends and NULs exactly as given. The stream is a temporary that
    // closes at the end of this statement, so the file is complete before the program opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Every form that the system's number conversion takes is written as the registrar writes it.
TEST(RegscriptProgram, PlansTheNumberFormsWithTheRegistrarsValues)
{
    // The values show how each form is read: &H10 is hexadecimal 16, &O17 is octal 15 and so 0f,
    // the comma in 1,000 is skipped, 42.6 rounds up to 43 or 2b, 1e3 is 1000 or 3e8, and a
    // currency sign is dropped.
    const std::string numbers = TempFile("regscript_numbers.rgs",
                                         "HKCR\r\n{\r\n\tN\r\n\t{\r\n"
                                         "\t\tval Hex = d '&H10'\r\n"
                                         "\t\tval Octal = d '&O17'\r\n"
                                         "\t\tval Grouped = d '1,000'\r\n"
                                         "\t\tval Rounded = d '42.6'\r\n"
                                         "\t\tval Exponent = d '1e3'\r\n"
                                         "\t\tval Currency = d '$5'\r\n"
                                         "\t}\r\n}\r\n");
    const ProgramRun run = RunRegscript("plan " + numbers);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Cut off before the unregistration, whose lines would repeat the same values as removals.
    EXPECT_EQ(run.output.substr(0, run.output.find("unregistration:")),
              "registration:\n"
              "  create key       HKCR\\N\n"
              "  write value      HKCR\\N:Hex=dword:00000010\n"
              "  write value      HKCR\\N:Octal=dword:0000000f\n"
              "  write value      HKCR\\N:Grouped=dword:000003e8\n"
              "  write value      HKCR\\N:Rounded=dword:0000002b\n"
              "  write value      HKCR\\N:Exponent=dword:000003e8\n"
              "  write value      HKCR\\N:Currency=dword:00000005\n");

    // Parentheses are the bookkeeping form of a negative number, so this reads as -5, which lies
    // below the range of a d value.
    const std::string negative =
        TempFile("regscript_negative.rgs", "HKCR { N { val V = d '(5)' } }");
    const ProgramRun refused = RunRegscript("check " + negative);
    EXPECT_EQ(refused.exitCode, 1);
    // The whole output this time, with the position at the opening quote, the 22nd character of
    // the line.
    EXPECT_EQ(refused.output, negative + ":1:22: error: '(5)' does not fit a d value (0 to "
                                         "4294967295) (0x8002000A when registering)\n");
}

TEST(RegscriptProgram, APlanAgainstAListingShowsWhatForceRemoveAndForeignKeysChange)
{
    const std::string listing = testing::TempDir() + "regscript_listing.txt";
    // A listing gives one entry a line: a path alone is a key, a path with a colon, name, type and
    // data is a value, and @ names the default value. The number is written short as 2a here and
    // comes back in the plan with all eight digits.
    std::ofstream(listing, std::ios::binary)
        << "# before\r\n"
        << kClassKey << "\\Stale:Name=dword:2a\r\n"
        << "HKCR\\Nuvra.QelAutoUpdate:@=sz:old\r\n"
        << "HKCR\\Nuvra.QelAutoUpdate\\Foreign\r\n";
    const ProgramRun run = RunRegscript("plan " NUVRA_MODULE_SCRIPT " --existing " + listing);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Matches a whole line through its indent and its line end. Without the line end, the search
    // for the removal of HKCR\Nuvra.QelAutoUpdate would also hit the lines for its sub-keys and
    // for the name ending in .1, and the checks for an absent line would fail.
    const auto has = [&](const std::string& line) {
        return run.output.find("  " + line + "\n") != std::string::npos;
    };
    // ForceRemove takes the stale sub-key with its value before the class key is rebuilt.
    EXPECT_TRUE(has("remove value     " + kClassKey + "\\Stale:Name=dword:0000002a"));
    EXPECT_TRUE(has("remove key       " + kClassKey + "\\Stale"));
    // The listing already holds this value as "old", so the plan calls it an overwrite where the
    // plan on an empty registry has a plain write.
    EXPECT_TRUE(has("overwrite value  HKCR\\Nuvra.QelAutoUpdate:@=sz:QelAutoUpdate Class"));
    // A foreign sub-key keeps its key, and CLSID stays as the script marks it.
    EXPECT_FALSE(has("remove key       HKCR\\Nuvra.QelAutoUpdate"));
    EXPECT_FALSE(has("remove key       HKCR\\CLSID"));
    // The sub-keys that the script made go even though their parent has to stay for the foreign
    // one.
    EXPECT_TRUE(has("remove key       HKCR\\Nuvra.QelAutoUpdate\\CurVer"));
}


TEST(RegscriptProgram, ExitCodesAndMessages)
{
    const std::string broken = testing::TempDir() + "regscript_broken.rgs";
    std::ofstream(broken, std::ios::binary)
        << "HKCR\r\n{\r\n\tA = s '%MODULE%'\r\n\tB = q 'x'\r\n}\r\n";
    const std::string listing = testing::TempDir() + "regscript_bad_listing.txt";
    // HKXX is no root key, so the listing cannot be read although the script used with it is
    // valid.
    std::ofstream(listing, std::ios::binary) << "HKXX\\Key\n";
    // The length is given because the text contains NULs, at which a string made from the literal
    // alone would end. This one starts with the two bytes of the UTF-16 mark.
    const std::string utf16 = TempFile("regscript_utf16.rgs", std::string("\xFF\xFEH\0K\0", 6));
    // The same encoding without a mark, so it has to be recognised by the NUL behind each letter.
    const std::string utf16Bare = TempFile("regscript_utf16_bare.rgs", std::string("H\0K\0C\0R\0", 8));
    // Ten bytes of script, a NUL, an x and the literal's own closing NUL make 13. The script
    // before the first NUL is complete, so a reader that stopped there would take it as valid.
    const std::string withNul = TempFile("regscript_nul.rgs", std::string("HKCR { A }\0x", 13));
    // G is no hex digit and counts as 0, so the digits 0G1f become the bytes 00 and 1f. That is a
    // warning and no fault, which is what the --strict rows turn on.
    const std::string typo = TempFile("regscript_typo.rgs", "HKCR\r\n{\r\n\tval B = b '0G1f'\r\n}\r\n");
    // The warning stands behind an expansion on its line.
    const std::string typoBehind =
        TempFile("regscript_typo_behind.rgs", "HKCR { val A = s '%Module%' val B = b 'zz' }");
    // A path that exists and yet cannot be read as a script, to tell this case from a missing
    // file.
    const std::string folder = testing::TempDir() + "regscript_folder";
    // The result is not looked at: if an earlier run left the folder there, the call fails and the
    // folder serves just as well.
    mkdir(folder.c_str(), 0700);
    // The part of the warning that several rows share; a row that checks more of the line adds the
    // rest itself.
    const std::string typoWarning =
        typo + ":3:12: warning: binary value '0G1f' holds 'G', which is no hex digit";
    // The report goes to standard output, a usage error alone to standard error.
    struct ExitCase {
        std::string arguments;
        // 0 for a valid script, warnings included; 1 for a fault in the script, or a warning under
        // --strict; 2 when the command is wrong or an input cannot be read. A UTF-16 script
        // therefore gives 2, while a NUL inside an otherwise readable one gives 1.
        int status;
        std::string output;
        // Chooses the stream to search. Unreadable files end with 2 as well but are reported on
        // standard output, so the exit code alone does not tell which stream to look at.
        bool usage = false;
    };
    // A row names a part of the text that must occur. The pair A=1 and a=2 shows that variable
    // names are compared without case. In the row for typoBehind, column 39 counts %Module% by its
    // eight written characters.
    const ExitCase cases[] = {
        {"check " NUVRA_MODULE_SCRIPT, 0, "valid"},
        {"check " + broken, 1, broken + ":4:6: error: unknown value type 'q': use s, m, d or b "
                                        "(0x80020009 when registering)\n"},
        {"plan " + broken, 1, broken + ":4:6: error: unknown value type 'q'"},
        {"--help", 0, "exit codes: 0 the script is valid (warnings allowed unless --strict)"},
        {"", 2, "no command", true},
        {"lint " + broken, 2, "unknown command 'lint'", true},
        {"check", 2, "no script FILE given", true},
        {"check /nonexistent/script.rgs", 2, "/nonexistent/script.rgs: error: no such file"},
        {"check " + broken + " --var", 2, "--var needs a value", true},
        {"check " + broken + " --var =x", 2, "--var takes NAME=VALUE", true},
        {"plan " NUVRA_MODULE_SCRIPT " --existing " + listing, 2, "line 1: not a key"},
        {"plan " NUVRA_MODULE_SCRIPT " --existing /nonexistent/list.txt", 2,
         "/nonexistent/list.txt: error: no such file"},
        {"check " + folder, 2, folder + ": error: is a folder, not a file\n"},
        {"plan " + folder, 2, folder + ": error: is a folder, not a file\n"},
        {"check " + utf16, 2, utf16 + ": error: the script is saved as UTF-16, which the "
                                      "registrar does not read: save it as ANSI or UTF-8\n"},
        {"check " + utf16Bare, 2, "saved as UTF-16"},
        {"check " + withNul, 1, "holds a NUL byte"},
        {"check " + broken + " --var A=1 --var a=2", 2, "--var a is given twice", true},
        {"plan " + broken + " --existing " + listing + " --existing " + listing, 2,
         "--existing is given twice", true},
        {"check " + typo, 0, typoWarning + ": the registrar reads it as 0\n" +
                                typo + ": valid: registers and unregisters without a fault, "
                                       "with warnings\n"},
        {"check " + typo + " --strict", 1, typoWarning},
        {"check " + typoBehind, 0, typoBehind + ":1:39: warning: binary value 'zz' holds 'z'"},
        {"plan " + typo, 0, "  write value      HKCR:B=binary:001f\n" + typoWarning},
        {"plan " + typo + " --strict", 1, typoWarning},
        {"check " NUVRA_MODULE_SCRIPT " --strict", 0, "valid"},
    };
    for (const ExitCase& row : cases) {
        const ProgramRun run = RunRegscript(row.arguments);
        // Also the text printed when a row fails, so the message shows the stream that was
        // searched.
        const std::string& shown = row.usage ? run.errors : run.output;
        // An EXPECT, so that one wrong row does not keep the rest of the table from running.
        EXPECT_EQ(run.exitCode, row.status) << row.arguments << "\n" << shown;
        EXPECT_NE(shown.find(row.output), std::string::npos) << row.arguments << "\n" << shown;
        // A registration that fails is not followed by an unregistration of it.
        if (row.arguments.compare(0, 4, "plan") == 0 &&
            run.output.find(": error: ") != std::string::npos)
            EXPECT_EQ(run.output.find("unregistration:"), std::string::npos) << row.arguments;
    }
}

}  // namespace
