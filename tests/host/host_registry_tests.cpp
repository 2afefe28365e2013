// The host layer keeps the registry semantics that the registrar and its tests rely on.
#include "platform/host/host_registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises the in-memory registry through the system's own Reg calls, then the text, copy and
// memory functions that the host build offers beside it. The registry is state of the whole
// process, so the fixture resets it before and after a test and counts the handles still open in
// between. Create makes keys, and Contents turns a tree into a list of lines, so that the override
// and snapshot tests can compare whole trees at once. The plain tests run without the fixture:
// those of HostText need code page 1252, those of HostDoubleByte need 932.
class HostRegistryTest : public ::testing::Test {
protected:
    // The trees outlive a test, so keys left behind by an earlier one would show up in the lists
    // compared here.
    void SetUp() override { ResetHostRegistry(); }
    void TearDown() override
    {
        // Counted before the reset, so that a handle left open fails the test that forgot it and
        // not a later one.
        EXPECT_EQ(OpenHostKeyHandles(), 0u);
        ResetHostRegistry();
    }

    // Makes the missing keys along the path and returns a handle to the last one, which the caller
    // must close. The check is an EXPECT because a gtest ASSERT cannot stand in a function that
    // returns a value; after a failure the test goes on with whatever key holds, null unless the
    // call set it.
    HKEY Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    // Every key below the root, and every value as "key:name=data", depth first.
    static std::vector<std::string> Contents(HKEY key, const std::string& path)
    {
        std::vector<std::string> lines;
        // Names and data have to fit these 256 bytes: any failure ends the loops below, so a
        // longer one would cut the list short at that point.
        char name[256];
        BYTE data[256];
        for (DWORD i = 0;; ++i) {
            // Both sizes go in as the room available and come back as the length used, so they are
            // set anew for each index.
            DWORD length = sizeof(name);
            DWORD size = sizeof(data);
            if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, data, &size) !=
                ERROR_SUCCESS)
                break;
            // The data is taken by its size and not up to a NUL: "x" written with 1 byte gives
            // "V=x", while written with 2 the line would end in a NUL as well.
            lines.push_back(path + ":" + name + "=" +
                            std::string(reinterpret_cast<const char*>(data), size));
        }
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof(name);
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            HKEY child = nullptr;
            // A key that refuses KEY_READ is left out with all that lies below it, because its
            // line is added after the open.
            if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS)
                continue;
            lines.push_back(path + "\\" + name);
            // The child's lines follow its own, so a parent stands before what it holds. Its
            // handle stays open during the recursion, one for each level.
            for (const std::string& line : Contents(child, path + "\\" + name))
                lines.push_back(line);
            RegCloseKey(child);
        }
        return lines;
    }
};

TEST_F(HostRegistryTest, NamesMatchWithoutCaseAndEnumerateInFoldedOrder)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Top\\beta"));
    // TOP finds the Top made above, so Alpha joins beta in one key. It is made second but must be
    // enumerated first.
    RegCloseKey(Create(HKEY_CURRENT_USER, "TOP\\Alpha\\Deep"));
    HKEY top = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "top", 0, KEY_READ, &top), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[8];
    DWORD length = sizeof(name);
    // The call overwrites length with the name's length without the NUL, so each step has to offer
    // the full eight bytes again; left at 5 after "Alpha", it would be too short for any name of
    // five characters.
    for (DWORD i = 0; RegEnumKeyExA(top, i, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
         ++i, length = sizeof(name))
        names.emplace_back(name, length);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));
    DWORD tooShort = 5;  // "Alpha" needs six with its NUL
    EXPECT_EQ(RegEnumKeyExA(top, 0, name, &tooShort, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    // Indexes 0 and 1 are taken, so 2 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExA(top, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    DWORD subKeys = 0;
    EXPECT_EQ(RegQueryInfoKeyA(top, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Deep lies a level further down and is not counted.
    EXPECT_EQ(subKeys, 2u);
    DWORD longest = 0;
    EXPECT_EQ(RegQueryInfoKeyA(top, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(longest, 5u);  // "Alpha", though "beta" comes last
    RegCloseKey(top);
    // Each root is a tree of its own.
    HKEY other = nullptr;
    // The failed open leaves no handle to close.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Top", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
}

TEST_F(HostRegistryTest, ValuesKeepTheirTypeAndExactBytes)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Values");
    // A NUL inside and none at the end: bytes that would change if the layer treated REG_SZ data
    // as a C string.
    const BYTE odd[] = {'a', 0, 'b'};
    ASSERT_EQ(RegSetValueExA(key, "Odd", 0, REG_SZ, odd, sizeof(odd)), ERROR_SUCCESS);
    // A null name means the default value, which the reads below ask for as "".
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_BINARY, odd, 2), ERROR_SUCCESS);
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "ODD", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("a\0b", 3));
    // One byte is too little for the two stored; the call then reports the size needed instead of
    // a shortened value.
    size = 1;
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 2u);
    size = 2;  // exactly enough
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, data, &size), ERROR_SUCCESS);
    // Writing a value again replaces its type and bytes and keeps its name.
    ASSERT_EQ(RegSetValueExA(key, "ODD", 0, REG_BINARY, odd, 1), ERROR_SUCCESS);
    char name[8];
    DWORD nameLength = sizeof(name);
    size = sizeof(data);
    // Odd is still at index 0, before the default value written after it: a rewrite does not move
    // a value to the end.
    ASSERT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "Odd");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(RegDeleteValueA(key, "odd"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "odd"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(HostRegistryTest, RemovalRefusesKeysWithSubKeysAndDeadHandlesSaySo)
{
    // One call makes both Parent and Child, and the handle belongs to Child.
    HKEY child = Create(HKEY_CURRENT_USER, "Parent\\Child");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Absent"), ERROR_FILE_NOT_FOUND);
    // An open handle does not hinder the removal. It stays a handle, but its key is gone, as the
    // write below is told.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent\\Child"), ERROR_SUCCESS);
    const BYTE text[] = "x";
    EXPECT_EQ(RegSetValueExA(child, "V", 0, REG_SZ, text, 2), ERROR_KEY_DELETED);
    // A handle to a removed key still has to be closed, or TearDown would count it. The second
    // close finds no such handle any more.
    RegCloseKey(child);
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
    // Given a name, the call removes that key itself and not just what is below it, so the next
    // removal finds nothing.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Parent"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent"), ERROR_FILE_NOT_FOUND);
}

// As the system answers: an empty name removes the handle's own key, a null one is refused, and
// a root is never removed.
TEST_F(HostRegistryTest, AnEmptyNameRemovesTheHandlesOwnKey)
{
    HKEY parent = Create(HKEY_CURRENT_USER, "Own");
    HKEY child = Create(parent, "Child");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // empty, yet a root
    // The rule against removing a key that has sub-keys holds for the empty name too: Child is
    // still there.
    EXPECT_EQ(RegDeleteKeyA(parent, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(child, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(child, ""), ERROR_SUCCESS);
    // The parent's handle sees at once that the key removed through the child's own handle is
    // gone.
    EXPECT_EQ(RegDeleteKeyA(parent, "Child"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(parent, ""), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(parent);
    EXPECT_EQ(Contents(HKEY_CURRENT_USER, "HKCU"), std::vector<std::string>{});
}

TEST_F(HostRegistryTest, AnAccessLimitRefusesOpensAndHandlesKeepTheirRights)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Limited"));
    // The limit is judged when a handle is opened: what is asked for must lie wholly within what
    // is allowed.
    ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Limited", KEY_READ), ERROR_SUCCESS);
    HKEY key = nullptr;
    // Reading alone would be granted, but the request is refused as a whole because of its write
    // part.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Limited", 0, KEY_READ | KEY_WRITE, &key),
              ERROR_ACCESS_DENIED);
    // The key exists, so creating it amounts to opening it, and the limit applies in the same way.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Limited", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Limited", 0, KEY_READ, &key), ERROR_SUCCESS);
    const BYTE text[] = "x";
    EXPECT_EQ(RegSetValueExA(key, "V", 0, REG_SZ, text, 2), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    // The child is asked for with KEY_READ, which no limit forbids; it is the parent's read-only
    // handle that lacks the right to create sub-keys.
    EXPECT_EQ(RegCreateKeyExA(key, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // KEY_READ does not include the right to delete, so the key has to get its full rights back
    // before the last line can remove it.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Limited"), ERROR_ACCESS_DENIED);
    // Zero allows nothing, so even the read that worked above is refused.
    ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Limited", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Limited", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Limited", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Limited"), ERROR_SUCCESS);
}

TEST_F(HostRegistryTest, NamesPastTheRegistryLimitAndEmptyPartsAreRefused)
{
    HKEY key = nullptr;
    // 256 characters are one too many for a key name. The other two paths have an empty part, one
    // between two backslashes and one before the first.
    for (const std::string& path : {std::string(256, 'k'), std::string("A\\\\B"),
                                    std::string("\\A")}) {
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_INVALID_PARAMETER)
            << path;
    }
    // 255 characters are the longest name that passes; Create itself reports a failure.
    RegCloseKey(Create(HKEY_CURRENT_USER, std::string(255, 'k').c_str()));
}

TEST_F(HostRegistryTest, ChangesAreReportedInOrder)
{
    std::vector<std::string> seen;
    ObserveHostRegistry([&](const RegistryChangeEvent& event) {
        // Indexed by the numeric value of event.change, so the order here must stay that of the
        // enumeration.
        const char* kinds[] = {"create ", "remove ", "write ", "remove value "};
        seen.push_back(kinds[static_cast<int>(event.change)] + event.keyPath +
                       (event.valueName.empty() ? "" : ":" + event.valueName) +
                       (event.overwrote ? " again" : "") + (event.withKey ? " with key" : ""));
    });
    // The path has two missing keys, so this one call gives two events, A before B.
    HKEY key = Create(HKEY_CLASSES_ROOT, "A\\B");
    const BYTE text[] = "x";
    RegSetValueExA(key, "V", 0, REG_SZ, text, 2);
    // The same value in another case: it is reported as an overwrite and under its first spelling,
    // V.
    RegSetValueExA(key, "v", 0, REG_SZ, text, 2);
    RegSetValueExA(key, "W", 0, REG_SZ, text, 2);
    RegDeleteValueA(key, "V");
    RegCloseKey(Create(key, "C"));
    RegDeleteTreeA(key, nullptr);  // empties the key, which stays
    RegSetValueExA(key, "X", 0, REG_SZ, text, 2);
    RegCloseKey(key);
    // What lies deepest goes first: the value X together with its key, then B, then A. Above,
    // where key B stayed, the removal of W was not marked "with key".
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "A");
    // The observer refers to the local list seen, so it must be taken off before the test returns
    // and TearDown resets the registry.
    ObserveHostRegistry(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "create HKCR\\A", "create HKCR\\A\\B", "write HKCR\\A\\B:V",
                        "write HKCR\\A\\B:V again", "write HKCR\\A\\B:W",
                        "remove value HKCR\\A\\B:V", "create HKCR\\A\\B\\C",
                        "remove HKCR\\A\\B\\C", "remove value HKCR\\A\\B:W",
                        "write HKCR\\A\\B:X", "remove value HKCR\\A\\B:X with key",
                        "remove HKCR\\A\\B", "remove HKCR\\A"}));
}

// An overridden root leads into the key given, until the override is lifted.
TEST_F(HostRegistryTest, AnOverriddenRootLeadsIntoItsStandIn)
{
    HKEY standIn = Create(HKEY_CURRENT_USER, "StandIn");
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, standIn), ERROR_SUCCESS);
    RegCloseKey(Create(HKEY_CLASSES_ROOT, "Made"));
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr), ERROR_SUCCESS);
    RegCloseKey(standIn);
    EXPECT_EQ(Contents(HKEY_CURRENT_USER, "HKCU"),
              (std::vector<std::string>{"HKCU\\StandIn", "HKCU\\StandIn\\Made"}));
    EXPECT_EQ(Contents(HKEY_CLASSES_ROOT, "HKCR"), std::vector<std::string>{});
}

// A key without a default value reads as the empty string, with its NUL.
TEST_F(HostRegistryTest, TheDefaultValueOfAKeyWithoutOneIsEmpty)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Plain"));
    // Filled to the last byte without room for more, so that text left untouched could not pass
    // for an empty string.
    char text[4] = "xyz";
    LONG size = sizeof(text);
    ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Plain", text, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(std::string(text), "");
}

TEST_F(HostRegistryTest, ASnapshotPutsKeysValuesAndLimitsBackEachTime)
{
    HKEY deep = Create(HKEY_CURRENT_USER, "Kept\\Deep");
    const BYTE text[] = "x";
    // One byte, without the NUL, so that the line in kept can read exactly "V=x".
    RegSetValueExA(deep, "V", 0, REG_SZ, text, 1);
    RegCloseKey(deep);
    // KEY_READ still lets Contents open the key, so the limit does not hide anything from the
    // lists.
    ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Kept", KEY_READ), ERROR_SUCCESS);
    const std::vector<std::string> kept = {"HKCU\\Kept", "HKCU\\Kept\\Deep",
                                           "HKCU\\Kept\\Deep:V=x"};
    ASSERT_EQ(Contents(HKEY_CURRENT_USER, "HKCU"), kept);
    const HostRegistrySnapshot snapshot = SnapshotHostRegistry();
    int reports = 0;
    ObserveHostRegistry([&](const RegistryChangeEvent&) { ++reports; });
    // The second round shows that a restore does not use up the snapshot and that later changes do
    // not reach into it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Kept", KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Kept\\Deep"), ERROR_SUCCESS);
        // Made is not in the snapshot and its handle is held across the restore, to see what
        // becomes of such a handle.
        HKEY stale = Create(HKEY_CURRENT_USER, "Made");
        // The changes just made were reported, so the count starts again to cover the restore
        // alone.
        reports = 0;
        RestoreHostRegistry(snapshot);
        EXPECT_EQ(reports, 0);
        EXPECT_EQ(Contents(HKEY_CURRENT_USER, "HKCU"), kept);
        EXPECT_EQ(RegSetValueExA(stale, "V", 0, REG_SZ, text, 1), ERROR_KEY_DELETED);
        RegCloseKey(stale);
        HKEY limited = nullptr;
        // The limit was lifted at the start of the round, so this refusal shows that it came back
        // with the keys.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_WRITE, &limited),
                  ERROR_ACCESS_DENIED);
    }
    ObserveHostRegistry(nullptr);
}

TEST(HostText, SingleByteCodePageStepsAndConverts)
{
    ASSERT_EQ(GetACP(), 1252u);
    // The literal is split because a hex escape takes in all hex digits that follow, and the a
    // would become part of the 5C.
    const char text[] = "\x95\x5C" "a";
    EXPECT_FALSE(IsDBCSLeadByte(0x95));
    // In this code page 0x95 is a character by itself, so the step is one byte; in 932 the same
    // two bytes are one character.
    EXPECT_EQ(CharNextA(text), text + 1);
    // text + 3 is the closing NUL, and a step from there stays put.
    EXPECT_EQ(CharNextA(text + 3), text + 3);
    wchar_t wide[4] = {};
    // With a length of -1 the NUL is converted and counted: two characters and the NUL make 3.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9\x80", -1, wide, 4), 3);
    EXPECT_EQ(wide[0], L'\x00E9');
    EXPECT_EQ(wide[1], L'\x20AC');
    // "abc" needs four places with its NUL, so three give 0 and an error code instead of a part of
    // the text.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char back[4] = {};
    // U+3042 is a Japanese letter that 1252 does not have, so the default character '?' takes its
    // place.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\x00E9\x3042", -1, back, 4, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(back), "\xE9?");
    EXPECT_EQ(lstrcmpiA("ForceRemove", "FORCEREMOVE"), 0);
    EXPECT_NE(lstrcmpiA("Val", "Va"), 0);
}

// Each bounded copy of the run time fits a text that leaves room for its NUL and refuses one
// byte more, emptying the destination.
TEST(HostText, BoundedCopiesRefuseOneUnitTooMany)
{
    char narrow[4];
    EXPECT_EQ(strcpy_s(narrow, sizeof(narrow), "abc"), 0);
    EXPECT_EQ(std::string(narrow), "abc");
    EXPECT_EQ(strcpy_s(narrow, sizeof(narrow), "abcd"), ERANGE);
    EXPECT_EQ(narrow[0], '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(narrow);
    // The count of 9 is larger than either text, so the size of the destination decides, as it
    // does for wcsncpy_s below.
    EXPECT_EQ(_mbsnbcpy_s(bytes, sizeof(narrow), reinterpret_cast<const unsigned char*>("abc"), 9),
              0);
    EXPECT_EQ(std::string(narrow), "abc");
    EXPECT_EQ(_mbsnbcpy_s(bytes, sizeof(narrow), reinterpret_cast<const unsigned char*>("abcd"), 9),
              ERANGE);
    EXPECT_EQ(narrow[0], '\0');
    wchar_t wide[4];
    // The size is given in characters: 4, whatever number of bytes a wchar_t takes.
    EXPECT_EQ(wcsncpy_s(wide, 4, L"abc", 9), 0);
    EXPECT_EQ(std::wstring(wide), L"abc");
    EXPECT_EQ(wcsncpy_s(wide, 4, L"abcd", 9), ERANGE);
    EXPECT_EQ(wide[0], L'\0');
    // Raw bytes need no NUL, so four fill the buffer; a fifth is refused and all four bytes are
    // zeroed.
    EXPECT_EQ(memcpy_s(narrow, sizeof(narrow), "abcd", 4), 0);
    EXPECT_EQ(std::string(narrow, 4), "abcd");
    EXPECT_EQ(memcpy_s(narrow, sizeof(narrow), "abcde", 5), ERANGE);
    EXPECT_EQ(std::string(narrow, 4), std::string(4, '\0'));
    // The code page as text: "1252" and its NUL.
    char codePage[5];
    // A size of 0 asks for the length needed without writing; 4 is then one too few and 5 fits
    // exactly.
    EXPECT_EQ(GetLocaleInfoA(0, LOCALE_IDEFAULTANSICODEPAGE, codePage, 0), 5);
    EXPECT_EQ(GetLocaleInfoA(0, LOCALE_IDEFAULTANSICODEPAGE, codePage, 4), 0);
    EXPECT_EQ(GetLocaleInfoA(0, LOCALE_IDEFAULTANSICODEPAGE, codePage, 5), 5);
    EXPECT_EQ(std::string(codePage), "1252");
}

TEST(HostTaskMemory, BlocksHoldWhatWasAskedForAndKeepItWhenTheyGrow)
{
    auto* block = static_cast<char*>(CoTaskMemAlloc(16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 'k', 16);
    // The block may move as it grows, so the old pointer is replaced; the first 16 bytes have to
    // come along.
    block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 16), std::string(16, 'k'));
    // Writes to the last byte, which exists only if the block really grew to 4096.
    block[4095] = '\0';
    CoTaskMemFree(block);
    // A block of no bytes still has an address of its own and must be freed like any other.
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
    CoTaskMemFree(nullptr);
}

// Code page 932 (the program runs a second time with LC_ALL=ja_JP.UTF-8 for these).
TEST(HostDoubleByte, LeadBytesAreTheCodePagesRanges)
{
    // Stops here under another code page, where the answers below would not hold.
    ASSERT_EQ(GetACP(), 932u);
    struct LeadCase {
        BYTE byte;
        bool lead;
    };
    // The bytes on both sides of each edge: lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC.
    const LeadCase cases[] = {
        {0x40, false}, {0x7F, false}, {0x80, false}, {0x81, true}, {0x9F, true},
        {0xA0, false}, {0xDF, false}, {0xE0, true},  {0xFC, true}, {0xFD, false},
    };
    for (const LeadCase& row : cases)
        EXPECT_EQ(IsDBCSLeadByte(row.byte) != FALSE, row.lead) << static_cast<int>(row.byte);
    // The second byte equals a backslash, yet belongs to the character, so one step passes over
    // both.
    const char pair[] = "\x81\x5C";
    EXPECT_EQ(CharNextA(pair), pair + 2);
    const char lone[] = "\x81";  // a lead byte at the end is a character of its own
    EXPECT_EQ(CharNextA(lone), lone + 1);
}

// 0x83 0x61 and 0x83 0x41 are two different katakana: their trail bytes are no letters.
TEST(HostDoubleByte, TrailBytesAreNeverFolded)
{
    ASSERT_EQ(GetACP(), 932u);
    EXPECT_EQ(FoldHostName("az\x83" "a"), FoldHostName("AZ\x83" "a"));
    // As bytes the two differ just in the case of a letter, but here that letter is half of a
    // character.
    EXPECT_NE(FoldHostName("az\x83" "a"), FoldHostName("az\x83" "A"));
    // Full-width letters have capitals too, as the registry folds them.
    EXPECT_EQ(FoldHostName("\x82\x81\x82\x82"), FoldHostName("\x82\x60\x82\x61"));
    EXPECT_NE(lstrcmpiA("\x83" "a", "\x83" "A"), 0);
    EXPECT_EQ(lstrcmpiA("z\x83" "a", "Z\x83" "a"), 0);
    // Without the fixture the test has to reset the registry itself, here and at its end.
    ResetHostRegistry();
    HKEY key = nullptr;
    // The first and third path name the same key, the second differs in its trail byte, so Trail
    // ends up with two sub-keys.
    for (const char* path : {"Trail\\\x83" "a", "TRAIL\\\x83" "A", "trail\\\x83" "a"}) {
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Trail", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD subKeys = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(subKeys, 2u);
    RegCloseKey(key);
    // A trail byte that is a backslash splits no path.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Trail\\\x95\x5C", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Trail\\\x95\x5C", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The lead byte alone names no key, so the create above did not cut its path at the 0x5C.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Trail\\\x95", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    ResetHostRegistry();
}

}  // namespace
