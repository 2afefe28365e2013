// Registering scripts against the registry of the test prefix, below HKCU\NuvraTestReg.
#include "registrar_test_registry.h"
#include "stack_use_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The scratch key is named by every script and kept by NoRemove, so that the dump shows what a
// take-back leaves.
std::string Under(const std::string& body)
{
    // The body sits two blocks deep, so its keys land directly below NuvraTestReg, and two levels
    // of nesting are already used up before it starts. Under("A") creates HKCU\NuvraTestReg\A,
    // which the dump shows as the single line A.
    return "HKCU\r\n{\r\n\tNoRemove NuvraTestReg\r\n\t{\r\n" + body + "\r\n\t}\r\n}\r\n";
}

// One script, run once with registering set. Each path of existingKeys is created beforehand, its
// last key with the default value "seed". The registry text is compared after failures too, since
// what a failed run leaves behind is part of the expected behaviour.
struct RegistrationCase {
    const char* name;
    std::vector<std::string> existingKeys;
    std::string script;
    HRESULT result;
    std::string registry;  // the dump of NuvraTestReg afterwards
};

// The two sides of the length limit for value names: 259 bytes are written, while 260 are refused
// with DISP_E_EXCEPTION.
const std::string kName259(259, 'v');
const std::string kName260(260, 'v');

// Multi-string data ends each string with a null and the list with one more: 'a\0b' in the script
// becomes 61 00 62 00 00. An empty string ends the list early, so 'a\0\0b' keeps only a, as 61 00
// 00. A backslash without a 0 behind it is plain text. Binary text is read in pairs of hex digits,
// where other characters count as zero, so 'zz' gives the byte 00, and an odd count such as 'ABC'
// fails with E_FAIL.
const RegistrationCase kRegistrationCases[] = {
    {"strings", {}, Under("Key = s 'text' { val Named = s 'n' val Empty = s '' }"), S_OK,
     "Key\nKey:@=sz:text\nKey:Empty=sz:\nKey:Named=sz:n\n"},
    {"binary pairs", {}, Under("val Flags = b '0a1B'"), S_OK, ":Flags=binary:0a1b\n"},
    {"binary non-digits", {}, Under("val Flags = b 'zz'"), S_OK, ":Flags=binary:00\n"},
    {"binary empty", {}, Under("val Flags = b ''"), S_OK, ":Flags=binary:\n"},
    {"binary odd taken back", {}, Under("Keep = s 'k' { val Flags = b 'ABC' }"), E_FAIL, ""},
    {"multi two strings", {}, Under("val List = m 'a\\0b'"), S_OK, ":List=multi:6100620000\n"},
    {"multi empty", {}, Under("val List = m ''"), S_OK, ":List=multi:00\n"},
    {"multi ends at an empty string", {}, Under("val List = m 'a\\0\\0b'"), S_OK,
     ":List=multi:610000\n"},
    {"multi other backslash", {}, Under("val List = M 'a\\b'"), S_OK,
     ":List=multi:615c620000\n"},
    {"dword largest", {}, Under("val Count = d '4294967295'"), S_OK, ":Count=dword:ffffffff\n"},
    {"dword small", {}, Under("val Count = D '17'"), S_OK, ":Count=dword:00000011\n"},
    {"dword no number taken back", {}, Under("Keep { val Before = s 'b' val Count = d 'ten' }"),
     DISP_E_TYPEMISMATCH, ""},
    {"dword too large taken back", {}, Under("Keep { val Count = d '4294967296' }"),
     DISP_E_OVERFLOW, ""},
    {"unknown type letter", {}, Under("Keep { val V = q 'x' }"), DISP_E_EXCEPTION, ""},
    {"SZ is no type letter", {}, Under("Keep = SZ 'x'"), DISP_E_EXCEPTION, ""},
    {"keywords in any case and quoted", {},
     Under("vAL Lower = s 'l' 'Val' Quoted = S 'q' noremove VAL Kept = s 'k'"), S_OK,
     ":Kept=sz:k\n:Lower=sz:l\n:Quoted=sz:q\n"},
    {"value name taken unchanged", {}, Under("val Delete = s 'd' val '{' = s 'b'"), S_OK,
     ":Delete=sz:d\n:{=sz:b\n"},
    {"guid in braces names a key", {},
     Under("{A38C6108-AFE2-41D7-943C-5186D435B9F7} = s 'g' { Sub }"), S_OK,
     "{A38C6108-AFE2-41D7-943C-5186D435B9F7}\n{A38C6108-AFE2-41D7-943C-5186D435B9F7}:@=sz:g\n"
     "{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\Sub\n"},
    {"quoted key without value", {}, Under("'Programmable'"), S_OK, "Programmable\n"},
    // A fault of the text ends the take-back where it ended the registration: Keep stays.
    {"backslash in a key name", {}, Under("Keep { 'Sub\\Key' = s 'x' }"), DISP_E_EXCEPTION,
     "Keep\n"},
    // An empty name would reach the enclosing key itself: its whole tree for ForceRemove or
    // Delete, whatever NoRemove or the protected names say.
    {"empty key name behind ForceRemove", {"Keep\\Sub"}, Under("NoRemove Keep { ForceRemove '' }"),
     DISP_E_EXCEPTION, "Keep\nKeep\\Sub\nKeep\\Sub:@=sz:seed\n"},
    {"empty key name behind Delete", {"CLSID\\Sub"}, Under("NoRemove CLSID { Delete '' }"),
     DISP_E_EXCEPTION, "CLSID\nCLSID\\Sub\nCLSID\\Sub:@=sz:seed\n"},
    {"empty key name", {}, Under("Keep { '' = s 'x' }"), DISP_E_EXCEPTION, "Keep\n"},
    {"backslash in a value name", {}, Under("val 'Sub\\Name' = s 'x'"), S_OK,
     ":Sub\\Name=sz:x\n"},
    {"value name of 259 bytes", {}, Under("val '" + kName259 + "' = s 'x'"), S_OK,
     ":" + kName259 + "=sz:x\n"},
    {"value name of 260 bytes", {}, Under("Keep { val '" + kName260 + "' = s 'x' }"),
     DISP_E_EXCEPTION, "Keep\n"},
    {"value name without =", {}, Under("Keep { val Name s 'x' }"), DISP_E_EXCEPTION, "Keep\n"},
    {"ForceRemove rebuilds the key", {"Other\\Sub\\Deep"},
     Under("ForceRemove Other = s 'new' { val V = s 'v' }"), S_OK,
     "Other\nOther:@=sz:new\nOther:V=sz:v\n"},
    {"ForceRemove of a missing key", {}, Under("ForceRemove Missing"), S_OK, "Missing\n"},
    {"protected names at any depth", {"CLSID\\Keep", "A\\B\\Software\\Keep"},
     Under("ForceRemove CLSID { val New = s 'n' }\r\n"
           "A { B { ForceRemove software Delete SOFTWARE } }\r\n"
           "Delete clsid\r\n"
           "ForceRemove Software2"),
     S_OK,
     "A\nA\\B\nA\\B\\Software\nA\\B\\Software\\Keep\nA\\B\\Software\\Keep:@=sz:seed\n"
     "CLSID\nCLSID:New=sz:n\nCLSID\\Keep\nCLSID\\Keep:@=sz:seed\nSoftware2\n"},
    {"Delete removes the tree and creates nothing", {"Old\\Sub\\Deep", "Older\\Sub"},
     Under("Delete Old Delete Older = s 'ignored' Next"), S_OK, "Next\n"},
    {"ForceRemove then NoRemove names the removed key", {"NoRemove\\Child"},
     Under("ForceRemove NoRemove Name"), S_OK, "Name\n"},
    {"NoRemove then ForceRemove names a key", {}, Under("NoRemove ForceRemove Name"), S_OK,
     "ForceRemove\nName\n"},
    {"block behind a value entry", {}, Under("val V = s 'x' { Sub }"), DISP_E_EXCEPTION, ""},
    {"block behind a Delete entry", {"Old"}, Under("Delete Old { Sub }"), DISP_E_EXCEPTION, ""},
    {"existing values overwritten, others kept", {"Key"},
     Under("Key = s 'new' { val Added = d '1' }"), S_OK,
     "Key\nKey:@=sz:new\nKey:Added=dword:00000001\n"},
    {"text fault inside a block ends the take-back there", {},
     Under("Outer { Inner 'unterminated }"), DISP_E_EXCEPTION, "Outer\nOuter\\Inner\n"},
    {"end of text inside a block", {}, "HKCU { NoRemove NuvraTestReg { Outer {", DISP_E_EXCEPTION,
     "Outer\n"},
    // The take-back meets the fault in the block of a key that registration never reached; read
    // on from there, it would remove the sibling Gone in Level's place.
    {"a text fault in the block of a missing key ends the take-back", {"Level\\Gone", "Gone"},
     Under("NoRemove Level { val Count = d 'ten' Missing { Bad\\Name } Gone }"),
     DISP_E_TYPEMISMATCH, "Gone\nGone:@=sz:seed\nLevel\nLevel\\Gone\nLevel\\Gone:@=sz:seed\n"},
};

class RegistrationTest : public ::testing::Test {
protected:
    // The name has to be the one that Under writes into its scripts, or the dumps would miss what
    // the scripts do.
    ScratchKey scratch{"NuvraTestReg"};
};

// Bad data, such as 'ten' for a number, makes the take-back remove Keep as well, so the dump is
// empty. An unknown type letter also ends with an empty dump although it returns DISP_E_EXCEPTION,
// so the code alone does not tell whether keys stay. The order of keywords counts too: ForceRemove
// NoRemove Name removes the existing key NoRemove and creates Name, while NoRemove ForceRemove
// Name creates both ForceRemove and Name.
TEST_F(RegistrationTest, WritesWhatTheScriptDescribes)
{
    for (const RegistrationCase& row : kRegistrationCases) {
        // All rows share one scratch key, so without this a row would see the keys of the row
        // before it.
        scratch.Clear();
        for (const std::string& path : row.existingKeys)
            scratch.AddKeys(path);
        // EXPECT lets the remaining rows run after a mismatch, and the row's name in the message
        // tells which script failed.
        EXPECT_EQ(RunTestScript(row.script, TRUE), row.result) << row.name;
        EXPECT_EQ(scratch.Dump(), row.registry) << row.name;
    }
}

// Like RegistrationCase, but the script is the whole text with its root blocks, and nothing exists
// beforehand.
struct RootCase {
    const char* name;
    std::string script;
    HRESULT result;
    std::string registry;
};

// A take-back covers only the root block that failed. When the third of three fails, One and Two
// stay; when the second fails, One stays and Three is never reached. A fault outside a block, such
// as the unknown HKXX, leaves the finished blocks alone. Blanks may follow the last block, yet a
// text of nothing but blanks is a fault, while an empty text succeeds.
const RootCase kRootCases[] = {
    {"empty script", "", S_OK, ""},
    {"empty root block", "HKCU { }", S_OK, ""},
    {"blanks only", " \r\n\t ", DISP_E_EXCEPTION, ""},
    {"blanks after the last block", Under("A") + " \r\n\t", S_OK, "A\n"},
    {"stray text after the last block", Under("A") + "junk", DISP_E_EXCEPTION, "A\n"},
    {"stray brace after the last block", Under("A") + "}", DISP_E_EXCEPTION, "A\n"},
    {"unknown root key", "HKEY_CLASSES { }", DISP_E_EXCEPTION, ""},
    {"root key without a block", "HKCU NuvraTestReg { A }", DISP_E_EXCEPTION, ""},
    {"long root-key name in any case", "hkey_current_user { NoRemove NuvraTestReg { A } }", S_OK,
     "A\n"},
    {"third of three root blocks fails",
     Under("One = s '1'") + Under("Two = s '2'") +
         Under("Three = s '3' { val Bad = b 'ABC' }"),
     E_FAIL, "One\nOne:@=sz:1\nTwo\nTwo:@=sz:2\n"},
    {"second of three root blocks fails",
     Under("One") + Under("Two { val Bad = d 'x' }") + Under("Three"), DISP_E_TYPEMISMATCH,
     "One\n"},
    {"fault between root blocks takes nothing back", Under("One") + "HKXX { }" + Under("Two"),
     DISP_E_EXCEPTION, "One\n"},
};

TEST_F(RegistrationTest, RootBlocksAndWhatATakeBackCovers)
{
    for (const RootCase& row : kRootCases) {
        scratch.Clear();
        EXPECT_EQ(RunTestScript(row.script, TRUE), row.result) << row.name;
        EXPECT_EQ(scratch.Dump(), row.registry) << row.name;
    }
}

TEST_F(RegistrationTest, ProtectedNamesDirectlyBelowARootKeyAreKept)
{
    // Predefined keys point into the scratch key, so a slip could only remove test keys.
    scratch.AddKeys("Software\\Keep");
    scratch.AddKeys("Interface\\Keep");
    PredefinedKeyOverride currentUser(HKEY_CURRENT_USER, scratch.Get());
    EXPECT_EQ(RunTestScript("HKCU { ForceRemove Software Delete interface }", TRUE), S_OK);
    EXPECT_EQ(scratch.Dump(), "Interface\nInterface\\Keep\nInterface\\Keep:@=sz:seed\n"
                              "Software\nSoftware\\Keep\nSoftware\\Keep:@=sz:seed\n");
}

// Builds a chain of keys named K, each inside the block of the one before: Nested(2) has the body
// "K { K { } } ". With the two blocks that Under adds, the script is levels + 2 blocks deep.
std::string Nested(int levels)
{
    std::string body;
    for (int i = 0; i < levels; ++i)
        body += "K { ";
    for (int i = 0; i < levels; ++i)
        body += "} ";
    return Under(body);
}

TEST_F(RegistrationTest, BlocksNestAsDeepAsKeysMayAndNoDeeper)
{
    // The root block and NuvraTestReg's block are two of the 512 levels.
    EXPECT_EQ(RunTestScript(Nested(510), TRUE), S_OK);
    int levels = 0;
    CRegistryKey key;
    key.Open(scratch.Get(), nullptr, KEY_READ);
    for (CRegistryKey child; child.Open(key.Get(), "K", KEY_READ) == ERROR_SUCCESS; ++levels)
        key = std::move(child);
    EXPECT_EQ(levels, 510);
    EXPECT_EQ(RunTestScript(Nested(510), FALSE), S_OK);
    EXPECT_EQ(scratch.Dump(), "");

    EXPECT_EQ(RunTestScript(Nested(511), TRUE), DISP_E_EXCEPTION);
    EXPECT_EQ(RunTestScript(Nested(100000), TRUE), DISP_E_EXCEPTION);
    scratch.Clear();
    EXPECT_EQ(RunTestScript(Nested(511), FALSE), DISP_E_EXCEPTION);
    EXPECT_EQ(RunTestScript(Nested(100000), FALSE), DISP_E_EXCEPTION);
}

// Each level of nesting repeats the walk's frame; a buffer in it would cost its size 512 times.
TEST_F(RegistrationTest, TheDeepestWalkTakesLittleStackInBothModes)
{
    // x86-64 frames are wider: 8-byte slots and the 32-byte home area of every call.
    constexpr size_t kBytesPerLevel = sizeof(void*) == 8 ? 384 : 256;
    const std::string script = Nested(510);
    // Both results start as failures, so a probe that never ran its function could not pass for a
    // success.
    HRESULT registered = E_FAIL;
    HRESULT unregistered = E_FAIL;
    // The lambda only stores the result; the checks come after the measurement, so their own use
    // of the stack is not counted.
    const size_t registering =
        StackBytesUsedBy([&] { registered = RunTestScript(script, TRUE); });
    const size_t unregistering =
        StackBytesUsedBy([&] { unregistered = RunTestScript(script, FALSE); });
    EXPECT_EQ(registered, S_OK);
    EXPECT_EQ(unregistered, S_OK);
    // An empty dump shows that the measured unregistering removed the whole chain.
    EXPECT_EQ(scratch.Dump(), "");
    std::printf("stack used at %d levels: registering %zu bytes, unregistering %zu bytes\n",
                kDeepestBlock, registering, unregistering);
    // A probe that measured nothing would return 0 and slip under the upper limits, so a real
    // reading is asked for first.
    EXPECT_GT(registering, 0u);
    // With 512 levels the limit is 512 * 384 = 196608 bytes for 8-byte pointers and 512 * 256 =
    // 131072 otherwise.
    EXPECT_LT(registering, kDeepestBlock * kBytesPerLevel);
    EXPECT_LT(unregistering, kDeepestBlock * kBytesPerLevel);
}

TEST_F(RegistrationTest, AKeyThatOpensOnlyForReadingFailsTheBlockWhenWrittenTo)
{
    scratch.AddKeys("ReadOnly");
    KeyAccessLimit limit(scratch.Get(), "ReadOnly", KEY_READ);
    ASSERT_EQ(limit.result, ERROR_SUCCESS);
    EXPECT_EQ(RunTestScript(Under("Before ReadOnly { val V = s 'x' }"), TRUE),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // The take-back removed Before, then failed in turn on the value of ReadOnly.
    EXPECT_EQ(scratch.Dump(), "ReadOnly\nReadOnly:@=sz:seed\n");
}

}  // namespace
