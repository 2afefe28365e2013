// The registry key wrapper against the registry of the test prefix.
#include "module/failure_helpers.h"
#include "registrar/registry_key.h"
#include "registrar_test_registry.h"
#include "registry_dump.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace {

// Each test gets its own scratch key, empty at the start, so a test can compare the whole dump and
// not just the entries it wrote.
class RegistryKeyTest : public ::testing::Test {
protected:
    ScratchKey scratch{"NuvraTestKey"};
};

// With no data buffer the query returns just the stored byte count, terminators included, which
// the text of a dump does not show directly.
DWORD ValueSize(HKEY key, const char* name)
{
    DWORD size = 0;
    RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
    return size;
}

TEST_F(RegistryKeyTest, CloseOnAnEmptyKeyDoesNothing)
{
    CRegistryKey key;
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_EQ(key.Get(), nullptr);
}

TEST_F(RegistryKeyTest, AFailedOpenKeepsTheOldKeyAndASuccessfulOneReplacesIt)
{
    scratch.AddKeys("First");
    scratch.AddKeys("Second");
    CRegistryKey key;
    ASSERT_EQ(key.Open(scratch.Get(), "First", KEY_READ), ERROR_SUCCESS);
    const HKEY first = key.Get();
    EXPECT_EQ(key.Open(scratch.Get(), "Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Get(), first);
    const std::string tooLong(300, 'x');
    EXPECT_NE(key.Create(scratch.Get(), tooLong.c_str(), nullptr, 0, KEY_READ, nullptr,
                         nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(key.Get(), first);
    ASSERT_EQ(key.Open(scratch.Get(), "Second", KEY_READ), ERROR_SUCCESS);
    EXPECT_NE(key.Get(), nullptr);
    EXPECT_NE(key.Get(), first);
    // The old handle was closed: the registry no longer knows it.
    EXPECT_EQ(RegQueryInfoKeyA(first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeyTest, CreateReportsTheDisposition)
{
    CRegistryKey key;
    DWORD disposition = 0;
    ASSERT_EQ(key.Create(scratch.Get(), "Made", nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_WRITE, nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(key.Create(scratch.Get(), "Made", nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_WRITE, nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
}

TEST_F(RegistryKeyTest, WritesEachKindWithItsByteCount)
{
    CRegistryKey key;
    ASSERT_EQ(key.Open(scratch.Get(), nullptr, KEY_READ | KEY_WRITE), ERROR_SUCCESS);
    const BYTE bytes[] = {0x0A, 0x1B};
    EXPECT_EQ(key.WriteString("Empty", "", REG_SZ), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteString(nullptr, "default", REG_SZ), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteMultiString("NoStrings", "\0"), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteMultiString("TwoStrings", "a\0bc\0\0ignored\0"), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteDWord("Number", 0xFFFFFFFF), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteBinary("Bytes", bytes, 2), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteBinary("NoBytes", bytes, 0), ERROR_SUCCESS);
    EXPECT_EQ(ValueSize(scratch.Get(), "Empty"), 1u);
    EXPECT_EQ(ValueSize(scratch.Get(), "NoStrings"), 1u);
    EXPECT_EQ(ValueSize(scratch.Get(), "TwoStrings"), 6u);
    EXPECT_EQ(scratch.Dump(),
              ":@=sz:default\n"
              ":Bytes=binary:0a1b\n"
              ":Empty=sz:\n"
              ":NoBytes=binary:\n"
              ":NoStrings=multi:00\n"
              ":Number=dword:ffffffff\n"
              ":TwoStrings=multi:610062630000\n");
    EXPECT_EQ(key.DeleteValue("Empty"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue("Empty"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, NullTextsThrowBeforeTheRegistryIsTouched)
{
    CRegistryKey key;
    ASSERT_EQ(key.Open(scratch.Get(), nullptr, KEY_READ | KEY_WRITE), ERROR_SUCCESS);
    for (int kind = 0; kind < 2; ++kind) {
        HRESULT thrown = S_OK;
        try {
            if (kind == 0)
                key.WriteString("Null", nullptr, REG_SZ);
            else
                key.WriteMultiString("Null", nullptr);
        } catch (const CModuleException& failure) {
            thrown = failure.hr;
        }
        EXPECT_EQ(thrown, E_FAIL) << kind;
    }
    EXPECT_EQ(scratch.Dump(), "");
}

TEST_F(RegistryKeyTest, DeleteKeyTreeRemovesEverythingBelowDepthFirst)
{
    scratch.AddKeys("Tree\\A\\A1\\A2");
    scratch.AddKeys("Tree\\A\\B1");
    scratch.AddKeys("Tree\\B");
    scratch.AddKeys("Other");
    BorrowedKey parent(scratch.Get());
    EXPECT_EQ(parent.DeleteKeyTree("Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(parent.DeleteSubKey("Tree"), ERROR_ACCESS_DENIED);  // still has sub-keys
    EXPECT_EQ(parent.DeleteKeyTree("Tree"), ERROR_SUCCESS);
    EXPECT_EQ(scratch.Dump(), "Other\nOther:@=sz:seed\n");
    EXPECT_EQ(parent.DeleteSubKey("Other"), ERROR_SUCCESS);
    EXPECT_EQ(scratch.Dump(), "");
}

TEST_F(RegistryKeyTest, KeyHasSubKeysOnlyWhenTheQueryCountsOne)
{
    scratch.AddKeys("Parent\\Child");
    CRegistryKey parent;
    ASSERT_EQ(parent.Open(scratch.Get(), "Parent", KEY_READ), ERROR_SUCCESS);
    CRegistryKey child;
    ASSERT_EQ(child.Open(parent.Get(), "Child", KEY_READ), ERROR_SUCCESS);
    EXPECT_TRUE(KeyHasSubKeys(parent.Get()));
    EXPECT_FALSE(KeyHasSubKeys(child.Get()));
    EXPECT_FALSE(KeyHasSubKeys(nullptr));
    EXPECT_FALSE(KeyHasSubKeys(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234))));
}

// Whether a handle still names an open key: a closed one answers ERROR_INVALID_HANDLE.
bool IsOpen(HKEY key)
{
    // With all outputs null the call only tests the handle. It needs the right to query values, so
    // the handles tested here are opened with KEY_READ; one without that right would look closed
    // too.
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The general case says no. The specialisation below is chosen only if calling Close() on an
// lvalue of the type compiles; otherwise void_t drops it silently and this one remains.
template <class Key, class = void>
struct OffersClose : std::false_type {};
template <class Key>
struct OffersClose<Key, std::void_t<decltype(std::declval<Key&>().Close())>> : std::true_type {};

// These are checked while the test is being built: a change to who may close or copy a key stops
// the build instead of failing a run.
static_assert(OffersClose<CRegistryKey>::value, "the owner closes its key");
static_assert(!OffersClose<BorrowedKey>::value, "a view never closes the key it was lent");
// Two copies would each close the same handle, and the second close could hit a key opened in the
// meantime under the same value.
static_assert(!std::is_copy_constructible<CRegistryKey>::value &&
                  !std::is_copy_assignable<CRegistryKey>::value,
              "a key has one owner");
static_assert(!std::is_copy_constructible<BorrowedKey>::value, "a view is not passed on");

TEST_F(RegistryKeyTest, AMovedKeyHasOneOwnerAndIsClosedOnce)
{
    scratch.AddKeys("First");
    scratch.AddKeys("Second");
    CRegistryKey first;
    ASSERT_EQ(first.Open(scratch.Get(), "First", KEY_READ), ERROR_SUCCESS);
    const HKEY firstHandle = first.Get();

    CRegistryKey moved(std::move(first));
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(moved.Get(), firstHandle);
    EXPECT_TRUE(IsOpen(firstHandle));

    CRegistryKey second;
    ASSERT_EQ(second.Open(scratch.Get(), "Second", KEY_READ), ERROR_SUCCESS);
    const HKEY secondHandle = second.Get();
    second = std::move(moved);  // the key it held is closed, the moved one taken over
    EXPECT_FALSE(IsOpen(secondHandle));
    EXPECT_EQ(second.Get(), firstHandle);
    EXPECT_EQ(moved.Get(), nullptr);

    CRegistryKey& same = second;
    second = std::move(same);
    EXPECT_EQ(second.Get(), firstHandle);
    EXPECT_TRUE(IsOpen(firstHandle));

    EXPECT_EQ(second.Close(), ERROR_SUCCESS);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_FALSE(IsOpen(firstHandle));
}

TEST_F(RegistryKeyTest, OutTakesAKeyFromACallAndDetachHandsItOn)
{
    scratch.AddKeys("First");
    scratch.AddKeys("Second");
    CRegistryKey key;
    ASSERT_EQ(RegOpenKeyExA(scratch.Get(), "First", 0, KEY_READ, key.Out()), ERROR_SUCCESS);
    const HKEY first = key.Get();
    ASSERT_TRUE(IsOpen(first));
    HKEY* const slot = key.Out();  // closes the key held before the call writes the new one
    EXPECT_EQ(*slot, nullptr);
    EXPECT_FALSE(IsOpen(first));
    ASSERT_EQ(RegOpenKeyExA(scratch.Get(), "Second", 0, KEY_READ, slot), ERROR_SUCCESS);

    const HKEY second = key.Get();
    EXPECT_EQ(key.Detach(), second);
    EXPECT_EQ(key.Get(), nullptr);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_TRUE(IsOpen(second));  // the owner let it go without closing it
    EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
}

// The rule the owner's callers rely on: a failed call through Out() leaves the owner empty, with
// the key it held before closed, so nothing is detached after a failure.
TEST_F(RegistryKeyTest, AFailedCallThroughOutLeavesTheOwnerEmpty)
{
    scratch.AddKeys("Held");
    scratch.AddKeys("Gone");
    CRegistryKey gone;
    ASSERT_EQ(gone.Open(scratch.Get(), "Gone", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(scratch.Get(), "Gone"), ERROR_SUCCESS);
    struct FailingCall {
        const char* name;
        LONG expected;
        std::function<LONG(HKEY*)> call;
    };
    const FailingCall calls[] = {
        {"RegOpenKeyExA of a missing key", ERROR_FILE_NOT_FOUND,
         [&](HKEY* slot) { return RegOpenKeyExA(scratch.Get(), "Missing", 0, KEY_READ, slot); }},
        {"RegCreateKeyExA below a deleted key", ERROR_KEY_DELETED,
         [&](HKEY* slot) {
             return RegCreateKeyExA(gone.Get(), "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    slot, nullptr);
         }},
    };
    for (const FailingCall& row : calls) {
        SCOPED_TRACE(row.name);
        CRegistryKey key;
        ASSERT_EQ(key.Open(scratch.Get(), "Held", KEY_READ), ERROR_SUCCESS);
        const HKEY held = key.Get();
        EXPECT_EQ(row.call(key.Out()), row.expected);
        EXPECT_EQ(key.Get(), nullptr);
        EXPECT_FALSE(IsOpen(held));
    }
    EXPECT_EQ(scratch.Dump(), "Held\nHeld:@=sz:seed\n");
}

// The two dumps make one kind of line: values and sub-keys in name order whatever order they were
// written in, and a key that will not open marked; the set holds the text's lines below its path.
TEST_F(RegistryKeyTest, BothDumpsListEveryKeyAndValueInNameOrder)
{
    scratch.AddKeys("b\\Inner");
    scratch.AddKeys("A");
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(scratch.Get(), "A", KEY_WRITE), ERROR_SUCCESS);
        key.WriteString("zeta", "z", REG_SZ);
        key.WriteString("Alpha", "a", REG_SZ);
        key.WriteDWord("mid", 7);
        key.WriteString("_under", "u", REG_SZ);  // after the letters, which Wine lists it before
    }
    scratch.AddKeys("_Sub");
    scratch.AddKeys("Locked\\Hidden");
    const KeyAccessLimit limit(scratch.Get(), "Locked", 0);
    ASSERT_EQ(limit.result, ERROR_SUCCESS);
    EXPECT_EQ(scratch.Dump(), "A\nA:@=sz:seed\nA:Alpha=sz:a\nA:mid=dword:00000007\nA:zeta=sz:z\n"
                              "A:_under=sz:u\nb\nb\\Inner\nb\\Inner:@=sz:seed\nLocked\n"
                              "Locked (not readable)\n_Sub\n_Sub:@=sz:seed\n");

    RegistryDump dump;
    DumpKey(HKEY_CURRENT_USER, scratch.name, dump);
    const std::string below = scratch.name + "\\";
    EXPECT_EQ(dump, (RegistryDump{scratch.name, below + "A", below + "A:@=sz:seed",
                                  below + "A:Alpha=sz:a", below + "A:mid=dword:00000007",
                                  below + "A:zeta=sz:z", below + "A:_under=sz:u", below + "b",
                                  below + "b\\Inner", below + "b\\Inner:@=sz:seed",
                                  below + "Locked", below + "Locked (not readable)",
                                  below + "_Sub", below + "_Sub:@=sz:seed"}));
    RegistryDump absent;
    DumpKey(HKEY_CURRENT_USER, scratch.name + "\\Missing", absent);
    EXPECT_TRUE(absent.empty());
}

// A dump's line tells two values apart whenever their types or any of their bytes differ: a
// string shows as text only with exactly one terminator, a DWORD only with exactly four bytes.
TEST(RegistryLinesTest, AValuesLineKeepsItsTypeAndEveryByte)
{
    struct LineCase {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* line;
    };
    // Texts with a NUL inside are built with an explicit length, since a plain literal would end
    // at the first NUL. "Open" has just its two bytes and no terminator, so it must show as
    // sz-bytes:6162, and REG_EXPAND_SZ, which has no word of its own, shows its type number 2.
    const LineCase cases[] = {
        {"", REG_SZ, std::string("ab\0", 3), "K:@=sz:ab"},
        {"Open", REG_SZ, "ab", "K:Open=sz-bytes:6162"},
        {"Empty", REG_SZ, "", "K:Empty=sz-bytes:"},
        {"TwoNuls", REG_SZ, std::string("ab\0\0", 4), "K:TwoNuls=sz-bytes:61620000"},
        {"Inner", REG_SZ, std::string("a\0b\0", 4), "K:Inner=sz-bytes:61006200"},
        {"Number", REG_DWORD, std::string("\x07\0\0\0", 4), "K:Number=dword:00000007"},
        {"Short", REG_DWORD, std::string("\x07\0\0", 3), "K:Short=dword-bytes:070000"},
        {"Long", REG_DWORD, std::string("\x07\0\0\0\0", 5), "K:Long=dword-bytes:0700000000"},
        {"List", REG_MULTI_SZ, std::string("a\0\0", 3), "K:List=multi:610000"},
        {"Bytes", REG_BINARY, std::string("\x00\xff", 2), "K:Bytes=binary:00ff"},
        {"Expand", REG_EXPAND_SZ, std::string("%x%\0", 4), "K:Expand=type2:25782500"},
    };
    for (const LineCase& row : cases) {
        RegistryLines lines;
        // The conversion to BYTE makes the char 0xff the value 255, so it prints as the two digits
        // "ff".
        const std::vector<BYTE> data(row.bytes.begin(), row.bytes.end());
        lines.Value("K", {row.name, row.type, data});
        EXPECT_EQ(lines.lines, std::vector<std::string>{row.line}) << row.line;
    }
}

// Registry calls whose enumerations end in an error: the values after the first, every sub-key.
LONG WINAPI EnumValueFailingAfterFirst(HKEY key, DWORD index, char* name, DWORD* nameLength,
                                       DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    // Index 0 goes to the real call, so one value is read before the error. The normal end of a
    // list would be ERROR_NO_MORE_ITEMS; this code, number 6, is not that.
    if (index > 0)
        return ERROR_INVALID_HANDLE;
    return RegEnumValueA(key, index, name, nameLength, reserved, type, data, size);
}
LONG WINAPI EnumKeyFailing(HKEY, DWORD, char*, DWORD*, DWORD*, char*, DWORD*, FILETIME*)
{
    // Fails from the first index on, with error number 5, so no sub-key is ever listed.
    return ERROR_ACCESS_DENIED;
}

// An enumeration that ends in an error is no end of the list: the dump says so, keeps what was
// read before it, and goes on.
TEST_F(RegistryKeyTest, AListCutShortByAnErrorIsMarkedInTheDump)
{
    scratch.AddKeys("Sub");
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(scratch.Get(), "Sub", KEY_WRITE), ERROR_SUCCESS);
        key.WriteString("second", "2", REG_SZ);
    }
    const RegistryCalls<char> failing = {EnumValueFailingAfterFirst, EnumKeyFailing,
                                         RegOpenKeyExA, LessIgnoringCase, SubKeyPath};
    CRegistryKey sub;
    ASSERT_EQ(sub.Open(scratch.Get(), "Sub", KEY_READ), ERROR_SUCCESS);
    RegistryLines dump;
    WalkKeyTree(failing, sub.Get(), std::string("Sub"), dump);
    EXPECT_EQ(dump.lines, (std::vector<std::string>{"Sub", "Sub (values not listed: error 6)",
                                                    "Sub:@=sz:seed",
                                                    "Sub (sub-keys not listed: error 5)"}));
}

TEST_F(RegistryKeyTest, ABorrowedKeyIsNeverClosed)
{
    {
        BorrowedKey borrowed(scratch.Get());
        EXPECT_EQ(borrowed.Get(), scratch.Get());
    }
    EXPECT_EQ(RegQueryInfoKeyA(scratch.Get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

}  // namespace
