// Unregistering scripts against the registry of the test prefix, below HKCU\NuvraTestUnreg.
#include "registrar_test_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs unregistration scripts against a scratch key below HKEY_CURRENT_USER and compares both the
// HRESULT and a text dump of what remains. Under wraps a script body in that key with NoRemove, so
// a pass can empty the key but not take it away. Each table row clears the key, may register a
// script, adds keys directly, then unregisters and dumps. Two further tests restrict access to one
// key, to see which error comes back and what stays in place.
std::string Under(const std::string& body)
{
    return "HKCU\r\n{\r\n\tNoRemove NuvraTestUnreg\r\n\t{\r\n" + body + "\r\n\t}\r\n}\r\n";
}

struct UnregistrationCase {
    const char* name;
    std::string registered;  // registered first, when not empty
    // Paths below the scratch key. AddKeys gives the last key of each path the default value
    // "seed", which the dump shows as "Path:@=sz:seed".
    std::vector<std::string> existingKeys;  // then added directly
    std::string script;  // unregistered
    HRESULT result;
    // The expected dump, with paths relative to the scratch key. Empty means that nothing is left
    // below it; a line such as ":K=sz:k" has no path because the value sits on the scratch key
    // itself.
    std::string registry;
};

// Level\Gone and a sibling Gone, as AddKeys leaves them.
const std::string kLevelAndGone =
    "Gone\nGone:@=sz:seed\nLevel\nLevel\\Gone\nLevel\\Gone:@=sz:seed\n";

// "{ K { K ... } }": blocks nested the given number of levels below the one it opens.
std::string Nested(int levels)
{
    std::string text = "{";
    for (int i = 0; i < levels; ++i)
        text += " K {";
    // Closes the blocks opened by the loop above; the block that the text starts with is closed in
    // the return. Nested(1) gives "{ K { } }".
    for (int i = 0; i < levels; ++i)
        text += " }";
    return text + " }";
}

// Two levels of keys below A, with values both at the bottom and after the nested block. In the
// row with A\B\Foreign, C and W go, but A and B stay as parents of the foreign key, and A keeps
// its default value 'a'.
const std::string kTree = "A = s 'a' { B { C { val V = s 'v' } } val W = s 'w' }";

// Failing rows check the registry too: their dump shows how far the pass got before the fault.
// Names must tell the rows apart, as they are the only label in a failure message.
const UnregistrationCase kUnregistrationCases[] = {
    {"bottom-up removal", Under(kTree), {}, Under(kTree), S_OK, ""},
    {"a foreign sub-key keeps its key", Under(kTree), {"A\\B\\Foreign"}, Under(kTree), S_OK,
     "A\nA:@=sz:a\nA\\B\nA\\B\\Foreign\nA\\B\\Foreign:@=sz:seed\n"},
    {"NoRemove keeps the key, not its values", Under("NoRemove Name { val V = s 'x' }"), {},
     Under("NoRemove Name { val V = s 'x' }"), S_OK, "Name\n"},
    {"NoRemove keeps a value", Under("val V = s 'x' val K = s 'k'"), {},
     Under("val V = s 'x' NoRemove val K = s 'k'"), S_OK, ":K=sz:k\n"},
    {"a missing value is no fault", Under("Name"), {},
     Under("Name { val Missing = s 'x' }"), S_OK, ""},
    {"absent keys change nothing", "", {"Other"}, Under("Absent { Deeper { val X = s 'x' } }"),
     S_OK, "Other\nOther:@=sz:seed\n"},
    {"assignments are skipped unread", Under("Name { val V = s 'x' }"), {},
     Under("Name = q 'x' { val V = q 'x' }"), S_OK, ""},
    {"Delete keeps a key with sub-keys", "", {"Old\\Sub"}, Under("Delete Old"), S_OK,
     "Old\nOld\\Sub\nOld\\Sub:@=sz:seed\n"},
    {"Delete removes a key without sub-keys", "", {"Old"}, Under("Delete Old = s 'x'"), S_OK,
     ""},
    {"ForceRemove removes no tree", "", {"F\\Sub"}, Under("ForceRemove F { G }"), S_OK,
     "F\nF\\Sub\nF\\Sub:@=sz:seed\n"},
    // The name is read again from the text for the removal: quotes, blanks and braces in it.
    {"a quoted name is removed whole", Under("'It''s { a } key' = s 'x' { Sub }"), {},
     Under("NoRemove Keep { } 'It''s { a } key' = s 'x' { Sub }"), S_OK, ""},
    {"protected names play no part", "", {"CLSID"}, Under("CLSID"), S_OK, ""},
    {"a block behind Delete is the key's block", "", {"Old\\Sub"}, Under("Delete Old { Sub }"),
     S_OK, ""},
    {"value name of 260 bytes", Under("Name"), {},
     Under("Name { val '" + std::string(260, 'v') + "' = s 'x' }"), DISP_E_EXCEPTION, "Name\n"},
    {"backslash in a key name", Under("Name"), {}, Under("Name { 'A\\B' }"), DISP_E_EXCEPTION,
     "Name\n"},
    {"an empty key name removes no enclosing key", "", {"Keep"}, Under("NoRemove Keep { '' }"),
     DISP_E_EXCEPTION, "Keep\nKeep:@=sz:seed\n"},
    {"unknown root key", Under("Name"), {}, "HKXX { }", DISP_E_EXCEPTION, "Name\n"},
    // A fault inside the block of a missing key ends the pass there: read on, the walk would
    // take the fault's "}" for Level's own and remove the sibling Gone in Level's place.
    {"a text fault in skip mode removes nothing further", "", {"Level\\Gone", "Gone"},
     Under("NoRemove Level { Missing { Bad\\Name } Gone }"), DISP_E_EXCEPTION, kLevelAndGone},
    {"value name without = in skip mode", "", {"Level\\Gone", "Gone"},
     Under("NoRemove Level { Missing { val V } Gone }"), DISP_E_EXCEPTION, kLevelAndGone},
    // Missing's block is the fourth level, so the innermost block is the first one too deep.
    {"a block too deep in skip mode", "", {"Level\\Gone", "Gone"},
     Under("NoRemove Level { Missing " + Nested(kDeepestBlock - 3) + " Gone }"),
     DISP_E_EXCEPTION, kLevelAndGone},
};

class UnregistrationTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the key is emptied before each one and
    // removed after it.
    ScratchKey scratch{"NuvraTestUnreg"};
};

TEST_F(UnregistrationTest, RemovesWhatTheScriptDescribes)
{
    for (const UnregistrationCase& row : kUnregistrationCases) {
        // All rows share one scratch key; without this, what one row leaves would turn up in the
        // dump of the next.
        scratch.Clear();
        if (!row.registered.empty()) {
            ASSERT_EQ(RunTestScript(row.registered, TRUE), S_OK) << row.name;
        }
        // Added after the registration, so that a path can lie inside the tree the script has just
        // written, as A\B\Foreign does.
        for (const std::string& path : row.existingKeys)
            scratch.AddKeys(path);
        EXPECT_EQ(RunTestScript(row.script, FALSE), row.result) << row.name;
        EXPECT_EQ(scratch.Dump(), row.registry) << row.name;
        // A script that succeeded must also succeed when its keys and values are already gone, and
        // must change nothing the second time.
        if (row.result == S_OK) {
            const std::string before = scratch.Dump();
            EXPECT_EQ(RunTestScript(row.script, FALSE), S_OK) << row.name;
            EXPECT_EQ(scratch.Dump(), before) << row.name << " (second run)";
        }
    }
}

// Inner shows whether anything below the locked key is touched, After whether the pass goes on to
// remove a later sibling.
const std::string kLockedScript = Under("Locked { Inner { val X = s 'x' } } After");

TEST_F(UnregistrationTest, AKeyThatRefusesItsOpenFailsAfterItsBlockWithNothingTouched)
{
    ASSERT_EQ(RunTestScript(kLockedScript, TRUE), S_OK);
    const std::string registered = scratch.Dump();
    {
        KeyAccessLimit limit(scratch.Get(), "Locked", 0);
        ASSERT_EQ(limit.result, ERROR_SUCCESS);
        EXPECT_EQ(RunTestScript(kLockedScript, FALSE), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(scratch.Dump(), registered);
    EXPECT_EQ(registered, "After\nLocked\nLocked\\Inner\nLocked\\Inner:X=sz:x\n");
    EXPECT_EQ(RunTestScript(kLockedScript, FALSE), S_OK);
    EXPECT_EQ(scratch.Dump(), "");
}

TEST_F(UnregistrationTest, AValueOnAKeyThatRefusesWritingFailsThePass)
{
    ASSERT_EQ(RunTestScript(Under("ReadOnly { val V = s 'x' } After"), TRUE), S_OK);
    {
        KeyAccessLimit limit(scratch.Get(), "ReadOnly", KEY_READ);
        ASSERT_EQ(limit.result, ERROR_SUCCESS);
        EXPECT_EQ(RunTestScript(Under("ReadOnly { val V = s 'x' } After"), FALSE),
                  HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(scratch.Dump(), "After\nReadOnly\nReadOnly:V=sz:x\n");
}

}  // namespace
