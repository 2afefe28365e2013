// regscript.exe's plan against the registrar's own run on the real registry of the prefix: for
// each script, the keys and values that the plan says registration (and then unregistration)
// leaves are exactly those that running the script leaves in the registry.
#include "common/registry_walk.h"
#include "common/utf8_text.h"
#include "common/wide_text.h"
#include "file_text.h"
#include "program_run.h"
#include "registrar_test_registry.h"
#include "scratch_folder.h"

#include "registrar/registry_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// Both registry-writing tests here make their scratch key under this name and put it in the place
// of HKEY_CLASSES_ROOT, so a planned state and a dumped one both hold paths relative to it.
const char kScratchName[] = "NuvraTestRegscriptAgreement";
const wchar_t kModulePath[] = L"C:\\nuvra\\nuvra.dll";  // the one regscript gives by default

using RegistryState = std::set<std::string>;  // DumpTree's lines, below HKCR

// Binary mode keeps the scripts' CR LF pairs as they are. The stream is a temporary that closes at
// the end of the statement, so a program started next finds the whole text on disk.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A set drops the dump's order, so two states compare by content alone: a missing line and an
// extra one both make them differ.
RegistryState StateOf(const std::string& dump)
{
    RegistryState state;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        state.insert(line);
    return state;
}

// "HKCR\A\B" becomes "A\B", "HKCR" becomes the empty path, and "HKCR:Name=sz:x" becomes
// ":Name=sz:x". A path under another root keeps its text behind a "?", so that it stands out in
// the comparison.
std::string WithoutRoot(const std::string& path)
{
    // A value of the root itself ("HKCR:Name=...") sits on the scratch key.
    if (path == "HKCR" || path.compare(0, 5, "HKCR:") == 0)
        return path.substr(4);
    const std::string root = "HKCR\\";
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : "?" + path;
}

// The state a plan describes, built up line by line from the listing it started on.
class PlannedState {
public:
    // Creating a key creates its missing parents too, so "A\B\C" also puts "A" and "A\B" in the
    // set. Without them a plan that names the deepest key alone would differ from the dump.
    void AddKey(const std::string& path)
    {
        for (size_t slash = path.find('\\'); slash != std::string::npos;
             slash = path.find('\\', slash + 1))
            keys.insert(path.substr(0, slash));
        keys.insert(path);
    }

    // "Key:Name=type:data"; the key's case wins over a name of the same letters.
    void Apply(const std::string& action, const std::string& item)
    {
        // The search for '=' starts at this colon, so an '=' inside the key's path is not taken
        // for the start of the data.
        const size_t colon = item.find(':');
        if (action == "create key") {
            AddKey(item);
        } else if (action == "remove key") {
            // Takes out this one key and neither its subkeys nor its values. The plan has to list
            // each of those on its own line, or they stay here and the comparison fails.
            keys.erase(item);
        } else if (action == "write value" || action == "overwrite value") {
            const size_t equals = item.find('=', colon);
            // Writing and overwriting both end in one entry per "Key:Name", the later data
            // replacing the earlier, as in the registry.
            values[item.substr(0, equals)] = item.substr(equals + 1);
        } else if (action == "remove value") {
            // The item may come with or without its "=type:data"; with no '=' the find gives npos
            // and the whole item is the name.
            values.erase(item.substr(0, item.find('=', colon)));
        }
    }

    // Joins keys and values into the dump's form: a key is its path alone, and the entry "A:N"
    // with "sz:x" becomes "A:N=sz:x".
    RegistryState State() const
    {
        RegistryState state;
        for (const std::string& key : keys)
            state.insert(key);
        for (const auto& value : values)
            state.insert(value.first + "=" + value.second);
        return state;
    }

private:
    std::set<std::string> keys;
    std::map<std::string, std::string> values;  // "Key:Name" to "type:data"
};

// Listing lines of the form regscript reads, "HKCR\Key" or "HKCR\Key:Name=sz:text" (sz and
// dword only), written into the scratch key that stands for HKCR.
void Preload(const ScratchKey& scratch, const std::string& listing, PlannedState& planned)
{
    // Each line goes both into the real scratch key and into the planned state, so the two start
    // out equal. The state is an out parameter because ASSERT_EQ needs a function that returns
    // void.
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        // The first colon parts the key from the value; later ones, as in "sz:C:\old\n.dll",
        // belong to the data. With no colon the whole line is a key.
        const size_t colon = line.find(':');
        const std::string path = WithoutRoot(line.substr(0, colon));
        CRegistryKey key;
        ASSERT_EQ(key.Create(scratch.Get(), path.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             nullptr),
                  ERROR_SUCCESS)
            << line;
        planned.AddKey(path);
        if (colon != std::string::npos) {
            const size_t equals = line.find('=', colon);
            // For "K:Name=sz:x" the colon is at 1 and the equals sign at 6, so the name is the 6 -
            // 1 - 1 = 4 characters from position 2.
            const std::string name = line.substr(colon + 1, equals - colon - 1);
            const std::string data = line.substr(equals + 1);
            if (data.compare(0, 3, "sz:") == 0) {
                // The listing writes the default value's name as "@"; the registry call takes it
                // as a null name.
                key.WriteString(name == "@" ? nullptr : name.c_str(), data.substr(3).c_str(),
                                REG_SZ);
            } else {
                // What is not "sz:" is taken as "dword:", whose six characters are skipped:
                // "dword:2a" stores 42.
                key.WriteDWord(name.c_str(), std::stoul(data.substr(6), nullptr, 16));
            }
            // The planned state keeps the line's own spelling of the data, so a preloaded value
            // that is to outlive the script must be spelled the way the dump spells it.
            planned.Apply("write value", path + line.substr(colon));
        }
    }
}

// Gives the folder of the running test program with its trailing backslash, so a file name can
// follow directly. regscript.exe is expected beside it.
std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\') + 1);
}

// regscript.exe plan SCRIPT --existing LISTING.
ProgramRun RunPlan(const std::string& script, const std::string& listing)
{
    return RunCapturing(Widen("\"" + ProgramFolder() + "regscript.exe\" plan \"" + script +
                              "\" --existing \"" + listing + "\""));
}

// Applies the plan's section ("registration:" or "unregistration:") to the state.
void ApplySection(const std::string& plan, const std::string& section, PlannedState& planned)
{
    // A section starts at its unindented title and ends at the next empty or unindented line. A
    // plan without the title changes nothing in the state.
    std::istringstream lines(plan);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        // The captured output can end its lines in CR LF. A CR left on would keep the title from
        // matching and would stick to the data of a value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != ' ') {
            // The whole line is compared, so "unregistration:" is not taken for "registration:",
            // which is its tail.
            inSection = line == section;
            continue;
        }
        // The length test keeps substr(19) below from throwing on a line that ends before the
        // item's column.
        if (!inSection || line.size() < 19 || line == "  (nothing)")
            continue;
        // An entry is two blanks, the action padded to 16 characters, one blank, then the item
        // from column 19. "create key" thus has six blanks of padding, which the next line cuts
        // off before Apply compares it.
        std::string action = line.substr(2, 16);
        action.erase(action.find_last_not_of(' ') + 1);
        planned.Apply(action, WithoutRoot(line.substr(19)));
    }
}

// Runs the script in this process, so the caller must hold the override of HKEY_CLASSES_ROOT for
// as long as the call lasts. Each run has a new registrar, so no variable carries over from the
// run before.
HRESULT RunOnRegistry(const std::string& script, BOOL registering)
{
    CRegObject registrar;
    registrar.AddVariable(L"APPID", L"");
    registrar.AddVariable(L"Module", kModulePath);
    registrar.AddVariable(L"Module_Raw", kModulePath);
    CRegScriptParser parser(&registrar);
    return parser.RunScript(script.c_str(), registering);
}

// One row of the agreement table. The expected result also settles the exit code wanted from the
// plan, 0 for success and 1 for failure, and whether the unregistration half runs.
struct AgreementCase {
    const char* name;
    std::string script;
    std::string listing;
    HRESULT registered;  // the registration's result; a failed one is not unregistered
    const char* ownKey;  // a key below HKCR that only this script writes, or null
};

// regscript.exe ran in memory: the prefix's own classes hold no key of the script.
bool InRealClasses(const char* name)
{
    // Goes through HKEY_LOCAL_MACHINE because the test holds its override at this point: a look
    // through HKEY_CLASSES_ROOT would find the scratch key instead of the prefix's classes.
    const std::string path = std::string("Software\\Classes\\") + name;
    CRegistryKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

// The result is checked for being empty by the test that uses it.
std::string ModuleScript()
{
    return ReadFileText(NUVRA_MODULE_SCRIPT);
}

// The numbers come in many spellings (hex, octal, grouped, fractional, exponent, currency) because
// both sides must turn the same text into the same DWORD. Kept, Fresh and Old meet keys that the
// listing below puts there first.
const char kEveryEntryScript[] =
    "HKCR\r\n"
    "{\r\n"
    "\tNuvraAgree.Values = s 'root text'\r\n"
    "\t{\r\n"
    "\t\tval Text = s 'it''s %Module%'\r\n"
    "\t\tval Number = d '42'\r\n"
    "\t\tval Spaced = d ' 7 '\r\n"
    "\t\tval Hex = d '&H10'\r\n"
    "\t\tval Octal = d '&O17'\r\n"
    "\t\tval Grouped = d '1,000'\r\n"
    "\t\tval Rounded = d '42.6'\r\n"
    "\t\tval Exponent = d '1e3'\r\n"
    "\t\tval Currency = d '$5'\r\n"
    "\t\tval Bytes = b '00ff7A'\r\n"
    "\t\tval List = m 'one\\0two'\r\n"
    "\t\tNoRemove Kept { val Inner = s 'x' }\r\n"
    "\t\tForceRemove Fresh = s 'new' { Sub }\r\n"
    "\t\tDelete Old\r\n"
    "\t\tNested { Deeper { Deepest = s 'bottom' } }\r\n"
    "\t}\r\n"
    "}\r\n";

// Gives the script something to act on: a subkey under the ForceRemove key, one under the Delete
// key, a foreign value in the NoRemove key, and Number as a string, so that writing it changes its
// type as well as its data.
const char kEveryEntryListing[] =
    "HKCR\\NuvraAgree.Values\\Fresh\\Stale:Name=dword:2a\n"
    "HKCR\\NuvraAgree.Values\\Old\\Child\n"
    "HKCR\\NuvraAgree.Values\\Kept:Foreign=sz:theirs\n"
    "HKCR\\NuvraAgree.Values:Number=sz:was text\n";

// The second root block fails at its last entry and is taken back; the first stays.
const char kFailingScript[] =
    "HKCR\r\n"
    "{\r\n"
    "\tNuvraAgree.First { val A = s 'stays' }\r\n"
    "}\r\n"
    "HKCR\r\n"
    "{\r\n"
    "\tNuvraAgree.Second\r\n"
    "\t{\r\n"
    "\t\tval B = s 'taken back'\r\n"
    "\t\tNoRemove Kept { val C = s 'inside a kept key' }\r\n"
    "\t\tval D = q 'no such type'\r\n"
    "\t}\r\n"
    "}\r\n";

// The plan is made from the files on disk and the real run works on the preloaded scratch key,
// both from the same listing. One PlannedState lives through a whole row, so the unregistration
// section builds on what registration left.
TEST(RegscriptAgreement, PlansWhatTheRegistrarLeavesInTheRegistry)
{
    const AgreementCase cases[] = {
        {"the module's script over an older registration", ModuleScript(),
         "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\InprocServer32:@=sz:C:\\old\\n.dll\n"
         "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\Implemented Categories\n"
         "HKCR\\Nuvra.QelAutoUpdate\\Shell\n",
         S_OK, nullptr},
        {"every kind of entry", kEveryEntryScript, kEveryEntryListing, S_OK, "NuvraAgree.Values"},
        {"a registration that fails and is taken back", kFailingScript,
         "HKCR\\NuvraAgree.Second\\Kept:Foreign=sz:theirs\n", DISP_E_EXCEPTION,
         "NuvraAgree.First"},
    };
    for (const AgreementCase& row : cases) {
        SCOPED_TRACE(row.name);
        // With an empty script both sides would leave the registry alone and agree without testing
        // a thing.
        ASSERT_FALSE(row.script.empty());
        ScratchFolder folder("nuvra_regscript_agreement");
        const std::string scriptPath = folder.Path() + "script.rgs";
        const std::string listingPath = folder.Path() + "existing.txt";
        WriteText(scriptPath, row.script);
        WriteText(listingPath, row.listing);

        // Locals are destroyed in reverse order, so the override declared below goes before the
        // scratch key that it refers to.
        ScratchKey scratch(kScratchName);
        PlannedState planned;
        PredefinedKeyOverride classesRoot(HKEY_CLASSES_ROOT, scratch.Get());
        Preload(scratch, row.listing, planned);

        // The starting state reaches the other program through the listing file, not through the
        // scratch key.
        const ProgramRun plan = RunPlan(scriptPath, listingPath);
        ASSERT_EQ(plan.exitCode, SUCCEEDED(row.registered) ? 0 : 1) << plan.output
                                                                    << plan.errors;
        if (row.ownKey != nullptr) {
            EXPECT_FALSE(InRealClasses(row.ownKey));
        }

        ASSERT_EQ(RunOnRegistry(row.script, TRUE), row.registered);
        // Applied for a failed registration as well: the plan must then show the first root
        // block's keys left in place and the second block's changes undone.
        ApplySection(plan.output, "registration:", planned);
        EXPECT_EQ(planned.State(), StateOf(scratch.Dump())) << "after registration\n"
                                                            << plan.output;
        if (FAILED(row.registered))
            continue;
        ASSERT_EQ(RunOnRegistry(row.script, FALSE), S_OK);
        ApplySection(plan.output, "unregistration:", planned);
        EXPECT_EQ(planned.State(), StateOf(scratch.Dump())) << "after unregistration\n"
                                                            << plan.output;
    }
}

// regscript plan and check on the Linux host against the registrar under Wine, on a few hundred
// generated scripts with text outside ASCII in code pages 1252 and 932 and variable values
// holding apostrophes, backslashes and percent signs. tests/regscript_differential_test.sh runs
// WritesTheScripts, then the host's regscript on each, then the comparison once per code page;
// in a plain run of this program both skip.

struct GeneratedCase {
    // Also the script's file name in the folder; the host's reports on it have ".plan" and
    // ".check" added.
    std::string name;
    UINT codePage;
    std::vector<std::pair<std::string, std::string>> variables;  // UTF-8, in the order given
};

// A small deterministic generator: the same seed gives the same scripts on every machine.
class ScriptGenerator {
public:
    explicit ScriptGenerator(UINT codePage, unsigned seed) : codePage(codePage), state(seed) {}

    std::string Script()
    {
        std::string text;
        const int roots = 1 + Next(2);
        for (int i = 0; i < roots; ++i) {
            // Both spellings of the root are drawn, so both parsers have to accept the short and
            // the long one.
            text += Next(2) ? "HKCR\r\n{\r\n" : "HKEY_CLASSES_ROOT\r\n{\r\n";
            Block(text, 1);
            text += "}\r\n";
        }
        // One script in eight carries a fault, so that both sides' verdicts are compared too.
        if (Next(8) == 0) {
            const char* const kFaults[] = {"val Bad = q 'x'", "Unclosed {", "val N = d '12x'",
                                           "val B = b 'abc'", "Key = s '%Undefined%'",
                                           "Bad\\Name", "'open"};
            // The text ends in the last root's "}\r\n", so this finds that brace and never npos.
            // The fault becomes the last entry of the last root block, after the valid ones.
            const size_t at = text.rfind("}\r\n");
            text.insert(at, std::string("\t") + kFaults[Next(7)] + "\r\n");
        }
        return text;
    }

    // Gives a number from 0 to bound - 1; bound must be above zero. Each call moves the one state
    // on, so adding or dropping a draw changes what all later scripts hold.
    int Next(int bound)
    {
        // Unsigned arithmetic wraps by definition. Seed 21492, that of code page 1252, gives
        // 4235216669, whose upper half is 64624, so the first Next(2) is 0 and the first script
        // has one root. The upper half is used because the low bits of such a generator repeat
        // after few steps.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(bound));
    }

private:
    // Names whose bytes leave ASCII: letters that differ in case alone, and in code page 932
    // double-byte characters whose trail byte is '\', '{' or '}'.
    std::string RawName()
    {
        // Some literals are split because a hex escape takes as many hex digits as follow: in one
        // piece, "\xDC" and "ber" would read on into the b and the e.
        static const char* const k1252[] = {"Caf\xE9", "CAF\xC9", "\xDC" "ber", "\xFC" "ber",
                                            "Stra\xDF" "e", "Euro\x80", "\x9C" "uvre",
                                            "\x8C" "UVRE", "Plain", "PLAIN", "Na\xEFve"};
        static const char* const k932[] = {"\x95\x5C", "\x83\x5C\x83\x74\x83\x67",
                                           "\x83\x65\x83\x58\x83\x67", "\x82\x60\x82\x61",
                                           "\x82\x81\x82\x82", "\xB1\xB2", "\x83\x7B\x83\x7D",
                                           "\x94\x5C\x97\xCD", "Plain", "PLAIN"};
        // The bounds are the lengths of the two tables and must change with them: a larger one
        // reads past the end, a smaller one never draws the last names.
        return codePage == 932 ? k932[Next(10)] : k1252[Next(11)];
    }

    // Now and then quoted, with a space and an apostrophe in it.
    std::string Name()
    {
        const std::string name = RawName();
        return Next(4) == 0 ? "'" + name + " it''s'" : name;
    }

    // One to three parts, each a fixed piece or a raw name. The result goes between apostrophes,
    // so the apostrophe in it is doubled; a single one would end the string early.
    std::string Text()
    {
        static const char* const kParts[] = {"%Module%", "%Module_Raw%", "%X1%", "%X2%",
                                             "100%%", "a''b", "back\\slash", " "};
        std::string text;
        for (int i = 1 + Next(3); i > 0; --i)
            text += Next(2) ? kParts[Next(8)] : RawName();
        return text;
    }

    // Draws the four value types equally often. The tables hold edge cases on purpose: the largest
    // DWORD, blanks around a number, no bytes at all, and a byte string with a letter that is no
    // hex digit.
    std::string Value()
    {
        static const char* const kNumbers[] = {"42", "&H10", "1,000", "4294967295", " 7 "};
        static const char* const kBytes[] = {"00ff7A", "", "0A1G"};
        switch (Next(4)) {
        case 0:
            return std::string("d '") + kNumbers[Next(5)] + "'";
        case 1:
            return std::string("b '") + kBytes[Next(3)] + "'";
        case 2:
            return "m '" + Text() + "\\0" + Text() + "'";
        default:
            return "s '" + Text() + "'";
        }
    }

    // Appends one to three entries to the text, about a third of them values and the rest keys.
    // The depth sets the indent and also bounds the recursion.
    void Block(std::string& text, int depth)
    {
        const std::string indent(static_cast<size_t>(depth), '\t');
        for (int entries = 1 + Next(3); entries > 0; --entries) {
            if (Next(3) == 0) {
                text += indent + (Next(5) == 0 ? "NoRemove " : "") + "val " + Name() + " = " +
                        Value() + "\r\n";
                continue;
            }
            static const char* const kFlags[] = {"", "", "", "NoRemove ", "ForceRemove ",
                                                 "Delete "};
            const std::string flag = kFlags[Next(6)];
            text += indent + flag + Name();
            // A Delete entry gets neither a value nor a block, so its line ends here.
            if (flag == "Delete ") {
                text += "\r\n";
                continue;
            }
            if (Next(2))
                text += " = s '" + Text() + "'";
            // Keys at depths 1 and 2 may open a block, so entries go no deeper than depth 3 and
            // the recursion ends.
            if (depth < 3 && Next(2)) {
                text += "\r\n" + indent + "{\r\n";
                Block(text, depth + 1);
                text += indent + "}";
            }
            text += "\r\n";
        }
    }

    UINT codePage;
    unsigned state;
};

// The module's path as the resource runner gives it in Module and Module_Raw: apostrophes
// doubled, and X1 and X2 likewise.
std::vector<std::pair<std::string, std::string>> GeneratedVariables(ScriptGenerator& generator,
                                                                    UINT codePage)
{
    // The paths are UTF-8, as cases.txt carries them, while the script's own bytes are in the code
    // page.
    static const char* const kPaths1252[] = {"C:\\Program Files\\it''s\\nuvra.dll",
                                             "C:\\100%\\nuvra.dll", "C:\\Caf\xC3\xA9\\nuvra.dll",
                                             "\\\\server\\share\\\xC3\x9C" "ber''s.dll"};
    static const char* const kPaths932[] = {"C:\\\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\\nuvra.dll",
                                            "C:\\\xE8\xA1\xA8''s\\100%.dll",
                                            "C:\\Program Files\\nuvra.dll"};
    // "50%" has a lone percent sign and "%Module%" looks like a variable itself, so both sides
    // must agree on how a replaced value is read.
    static const char* const kOthers[] = {"it''s", "C:\\back\\slash\\", "50%", "%Module%", "",
                                          "a''b"};
    const std::string path =
        codePage == 932 ? kPaths932[generator.Next(3)] : kPaths1252[generator.Next(4)];
    // A braced list is evaluated from left to right, so X1's draw comes before X2's.
    return {{"Module", path},
            {"Module_Raw", path},
            {"X1", kOthers[generator.Next(6)]},
            {"X2", kOthers[generator.Next(6)]}};
}

// Also the number of comparisons that the second test demands for its code page, so lost cases do
// not go unnoticed.
constexpr int kScriptsPerCodePage = 150;

// The folder with a trailing backslash, or empty text when the variable is not set, which both
// tests take as the sign to skip.
std::string DifferentialFolder()
{
    const char* folder = std::getenv("NUVRA_DIFFERENTIAL_DIR");
    return folder == nullptr ? "" : std::string(folder) + "\\";
}

// cases.txt: one line a script, NAME TAB CODEPAGE then TAB NAME=VALUE for each variable.
TEST(RegscriptDifferential, WritesTheScripts)
{
    const std::string folder = DifferentialFolder();
    if (folder.empty())
        GTEST_SKIP() << "NUVRA_DIFFERENTIAL_DIR names no folder";
    std::ofstream cases(folder + "cases.txt", std::ios::binary);
    ASSERT_TRUE(cases.good()) << folder;
    for (UINT codePage : {1252u, 932u}) {
        // One generator serves the scripts and the variables of a code page in turn. The seeds,
        // 21492 and 21172, differ, so the two code pages do not follow the same draws.
        ScriptGenerator generator(codePage, 20240 + codePage);
        for (int i = 0; i < kScriptsPerCodePage; ++i) {
            const std::string name = std::to_string(codePage) + "-" + std::to_string(i) + ".rgs";
            WriteText(folder + name, generator.Script());
            cases << name << '\t' << codePage;
            for (const auto& variable : GeneratedVariables(generator, codePage))
                cases << '\t' << variable.first << '=' << variable.second;
            cases << '\n';
        }
    }
}

// Reads back what WritesTheScripts wrote, in the same order. Each line must hold at least the name
// and the code page; what follows is variables.
std::vector<GeneratedCase> ReadCases(const std::string& folder)
{
    std::vector<GeneratedCase> cases;
    std::istringstream lines(ReadFileText(folder + "cases.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            // At the last field tab is npos, and the length, still huge after the subtraction,
            // takes the rest of the line.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        GeneratedCase row{fields[0], static_cast<UINT>(std::stoul(fields[1])), {}};
        for (size_t i = 2; i < fields.size(); ++i) {
            // Splits at the first '=', so "X1=" gives X1 an empty value instead of losing the
            // variable.
            const size_t equals = fields[i].find('=');
            row.variables.emplace_back(fields[i].substr(0, equals), fields[i].substr(equals + 1));
        }
        cases.push_back(row);
    }
    return cases;
}

std::string Utf8Of(UINT codePage, const std::string& bytes)
{
    // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
    if (bytes.empty())
        return "";
    // The first call gives the length in wide characters and the second fills the buffer. The byte
    // count is passed, so NULs inside a multi-string are converted too and no terminator is added.
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0],
                        length);
    return ToUtf8(wide);
}

std::string HexOf(const std::string& bytes)
{
    return HexBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

// A plan's text in UTF-8: names and string data decoded from the code page; a multi-string's
// hex bytes decoded the same way, so that both sides show its text as UTF-8 bytes.
std::string PlanAsUtf8(UINT codePage, const std::string& plan)
{
    std::string decoded;
    std::istringstream lines(plan);
    for (std::string line; std::getline(lines, line);) {
        const size_t multi = line.find("=multi:");
        if (multi != std::string::npos) {
            std::string bytes;
            const std::string hex = line.substr(multi + 7);
            // Two digits make a byte, "61" giving 0x61; an odd character at the end, such as a CR,
            // is left out. The bytes are gathered before decoding because a double-byte character
            // spans two pairs.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
            line = Utf8Of(codePage, line.substr(0, multi)) + "=multi:" +
                   HexOf(Utf8Of(codePage, bytes));
        } else {
            // The indent, the action and its padding are ASCII and decode to the same bytes, so
            // ApplySection's fixed columns still fit.
            line = Utf8Of(codePage, line);
        }
        decoded += line + "\n";
    }
    return decoded;
}

// The scratch tree as regscript's listing lines below HKCR, read with the wide calls and
// written in UTF-8.
struct WideListing {
    // WalkKeyTree reports to the methods below, and each adds lines in the form that
    // PlannedState::State gives, so that the two sets can be compared directly.
    RegistryState lines;
    void Key(const std::string& path)
    {
        // The root has the empty path and gets no line of its own, though its values do, as
        // ":Name=...".
        if (!path.empty())
            lines.insert(path);
    }
    void Value(const std::string& path, const BasicRegistryValue<std::wstring>& value)
    {
        const std::string name = value.name.empty() ? "@" : ToUtf8(value.name);
        const std::string bytes(value.data.begin(), value.data.end());
        std::string data;
        if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
            std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()),
                              bytes.size() / sizeof(wchar_t));
            // Takes off one terminating NUL if there is one. A string stored without it keeps its
            // last character, and further NULs stay visible as a difference.
            if (!text.empty() && text.back() == L'\0')
                text.pop_back();
            data = (value.type == REG_SZ ? "sz:" : "expand:") + ToUtf8(text);
        } else if (value.type == REG_MULTI_SZ) {
            const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()),
                                    bytes.size() / sizeof(wchar_t));
            // The NULs stay in, since they part the strings: "a" and "b" with their terminators
            // and the closing NUL give 6100620000.
            data = "multi:" + HexOf(ToUtf8(text));
        } else if (value.type == REG_DWORD && bytes.size() == sizeof(DWORD)) {
            // Copied out because the bytes need not be aligned for a DWORD. 42 is written as
            // 0000002a; a REG_DWORD of another size goes to the branch below as "type4:" and its
            // bytes.
            DWORD number = 0;
            std::memcpy(&number, bytes.data(), sizeof(number));
            char text[16];
            std::snprintf(text, sizeof(text), "%08lx", static_cast<unsigned long>(number));
            data = std::string("dword:") + text;
        } else {
            data = (value.type == REG_BINARY ? "binary:" : "type" + std::to_string(value.type) +
                                                               ":") +
                   HexOf(bytes);
        }
        lines.insert(path + ":" + name + "=" + data);
    }
    // A key that cannot be read becomes a line of the state, so it fails the comparison instead of
    // passing as absent. Unlisted does the same for a listing that breaks off.
    void Unreadable(const std::string& path, LONG error)
    {
        lines.insert("unreadable " + path + " " + std::to_string(error));
    }
    void Unlisted(const std::string& path, RegistryList, LONG error)
    {
        lines.insert("unlisted " + path + " " + std::to_string(error));
    }
};

// Leaves out the backslash below the root, so that a top key is "A" and not "\A", as in the
// planned state.
std::string SubKeyPathUtf8(const std::string& path, const std::wstring& name)
{
    return path.empty() ? ToUtf8(name) : path + "\\" + ToUtf8(name);
}
bool LessWide(const std::wstring& a, const std::wstring& b) { return a < b; }
// The wide calls read the names as UTF-16, and the paths are built in UTF-8, so a name outside the
// process's code page arrives whole.
const RegistryCalls<wchar_t, std::string> kWideCalls = {RegEnumValueW, RegEnumKeyExW,
                                                        RegOpenKeyExW, LessWide, SubKeyPathUtf8};

RegistryState WideStateOf(const ScratchKey& scratch)
{
    WideListing listing;
    WalkKeyTree(kWideCalls, scratch.Get(), std::string(), listing);
    return listing.lines;
}

// Like RunOnRegistry, but with the row's own variables, turned from UTF-8 to wide text. The
// script's bytes are passed on as they are in its code page.
HRESULT RunGenerated(const std::string& script, const GeneratedCase& row, BOOL registering)
{
    CRegObject registrar;
    registrar.AddVariable(L"APPID", L"");
    for (const auto& variable : row.variables)
        registrar.AddVariable(FromUtf8(variable.first).c_str(), FromUtf8(variable.second).c_str());
    CRegScriptParser parser(&registrar);
    return parser.RunScript(script.c_str(), registering);
}

// The HRESULT and mode of the fault line that a plan or check report ends with, or S_OK.
struct Verdict {
    HRESULT hr = S_OK;
    bool registering = true;
    // The mode counts only beside a failure: a report without a fault names none and reads as
    // {S_OK, true}, which must equal the {S_OK, false} of an unregistration that went well.
    bool operator==(const Verdict& other) const
    {
        return hr == other.hr && (hr == S_OK || registering == other.registering);
    }
};

Verdict VerdictOf(const std::string& report)
{
    Verdict verdict;
    const size_t error = report.find(": error: ");
    if (error == std::string::npos)
        return verdict;
    // From "(0x80020009 when registering" the ten characters after the parenthesis are the code,
    // and the 17 from hex + 11 tell the mode; "unregistering" differs there. The last "(0x" is
    // taken, so an earlier one in the message does not count.
    const size_t hex = report.rfind("(0x");
    verdict.hr = static_cast<HRESULT>(std::stoul(report.substr(hex + 1, 10), nullptr, 16));
    verdict.registering = report.compare(hex + 11, 17, " when registering") == 0;
    return verdict;
}

// GoogleTest prints both verdicts through this when they differ.
std::ostream& operator<<(std::ostream& out, const Verdict& verdict)
{
    char text[64];
    std::snprintf(text, sizeof(text), "0x%08lX %s", static_cast<unsigned long>(verdict.hr),
                  verdict.registering ? "when registering" : "when unregistering");
    return out << text;
}

TEST(RegscriptDifferential, HostPlansAndVerdictsMatchTheRegistrar)
{
    const std::string folder = DifferentialFolder();
    if (folder.empty())
        GTEST_SKIP() << "NUVRA_DIFFERENTIAL_DIR names no folder";
    // The process has one ANSI code page, so a run compares the cases of that page and passes over
    // the others.
    const UINT codePage = GetACP();
    ASSERT_TRUE(codePage == 1252 || codePage == 932) << codePage;
    int compared = 0;
    for (const GeneratedCase& row : ReadCases(folder)) {
        if (row.codePage != codePage)
            continue;
        SCOPED_TRACE(row.name);
        const std::string script = ReadFileText(folder + row.name);
        const std::string plan = PlanAsUtf8(codePage, ReadFileText(folder + row.name + ".plan"));
        // Stays undecoded, since its verdict alone is compared.
        const std::string check = ReadFileText(folder + row.name + ".check");
        // An empty plan would otherwise agree with a script that leaves nothing behind.
        ASSERT_FALSE(plan.empty());

        ScratchKey scratch(kScratchName);
        PredefinedKeyOverride classesRoot(HKEY_CLASSES_ROOT, scratch.Get());
        PlannedState planned;
        const HRESULT registered = RunGenerated(script, row, TRUE);
        ApplySection(plan, "registration:", planned);
        EXPECT_EQ(planned.State(), WideStateOf(scratch)) << "after registration\n" << plan;
        const Verdict planVerdict = VerdictOf(plan);
        // Holds the registration's result until an unregistration follows and replaces it, so it
        // ends as the first failure or the final success, as the plan's verdict should.
        Verdict actual{registered, true};
        if (SUCCEEDED(registered)) {
            actual = Verdict{RunGenerated(script, row, FALSE), false};
            ApplySection(plan, "unregistration:", planned);
            EXPECT_EQ(planned.State(), WideStateOf(scratch)) << "after unregistration\n" << plan;
        }
        EXPECT_EQ(planVerdict, actual) << plan;

        // check: registering, then unregistering, each on an empty registry.
        scratch.Clear();
        Verdict checked{RunGenerated(script, row, TRUE), true};
        if (SUCCEEDED(checked.hr)) {
            // Here unregistration meets an empty key, while above it ran on what registration had
            // left; the two can end in different results.
            scratch.Clear();
            checked = Verdict{RunGenerated(script, row, FALSE), false};
        }
        EXPECT_EQ(VerdictOf(check), checked) << check;
        ++compared;
    }
    // Without this an empty cases.txt, or one with no case for this code page, would pass with
    // nothing compared.
    EXPECT_EQ(compared, kScriptsPerCodePage);
    std::printf("compared %d scripts in code page %u\n", compared, codePage);
}

}  // namespace
