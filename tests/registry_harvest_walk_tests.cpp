// The harvest's dump of a tree, over the wide registry calls: every type it prints, names outside
// the ANSI code page whole, its own name order, and a key that will not open failing the dump
// with the key's path and the HRESULT.
#include "common/loaded_dll.h"
#include "common/wide_text.h"
#include "file_text.h"
#include "program_run.h"
#include "registrar_test_registry.h"
#include "scratch_folder.h"
#include "tools/registry_harvest/failure.h"
#include "tools/registry_harvest/registry_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

const char kScratchName[] = "NuvraTestHarvestWalk";
const std::string kRoot = std::string("HKCU\\") + kScratchName;

const std::wstring kNul(1, L'\0');

// The bytes of text as the registry stores it, with no terminator but those written into it.
std::string WideBytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::string Repeated(const std::string& text, size_t times)
{
    std::string repeated;
    while (times-- > 0)
        repeated += text;
    return repeated;
}

struct ValueCase {
    std::wstring name;
    DWORD type;
    std::string data;
    std::string fields;  // what follows "value", TAB, the key's path, TAB
};

// In the harvest's order of their names: the empty default value first, Greek last.
const ValueCase kValueCases[] = {
    {L"", REG_SZ, WideBytes(L"default" + kNul), "\tREG_SZ\tdefault"},
    {L"Binary", REG_BINARY, std::string("\x00\xff\x10", 3), "Binary\tREG_BINARY\t00ff10"},
    {L"Empty", REG_SZ, "", "Empty\tREG_SZ-unterminated\t"},
    {L"Expand", REG_EXPAND_SZ, WideBytes(L"%TEMP%\\x" + kNul), "Expand\tREG_EXPAND_SZ\t%TEMP%\\x"},
    // Beyond the walk's first buffer for data.
    {L"Large", REG_BINARY, std::string(10000, '\xab'),
     "Large\tREG_BINARY\t" + Repeated("ab", 10000)},
    {L"List", REG_MULTI_SZ, WideBytes(L"a" + kNul + L"bc" + kNul + kNul),
     "List\tREG_MULTI_SZ\ta\tbc"},
    {L"ListOpen", REG_MULTI_SZ, WideBytes(L"a" + kNul + L"b"),
     "ListOpen\tREG_MULTI_SZ-unterminated\ta\tb"},
    {L"Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4), "Number\tREG_DWORD\t305419896"},
    {L"NumberShort", REG_DWORD, std::string("\x01\x02", 2), "NumberShort\tREG_TYPE_4\t0102"},
    {L"Open", REG_SZ, WideBytes(L"abc"), "Open\tREG_SZ-unterminated\tabc"},
    {L"Quad", REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8),
     "Quad\tREG_TYPE_11\t0100000000000080"},
    {L"Text", REG_SZ, WideBytes(L"plain" + kNul), "Text\tREG_SZ\tplain"},
    {L"\u03a9\u03bc\u03ad\u03b3\u03b1", REG_SZ, WideBytes(L"\u03b1\u03b2\u03b3" + kNul),
     "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1\tREG_SZ\t\xce\xb1\xce\xb2\xce\xb3"},
};

// Names whose order tells the harvest's from others: '_' sorts before letters, case is folded in
// ASCII only (capital Omega before small beta, which Wine's registry lists first), and names
// beyond ASCII after ASCII.
const wchar_t* const kOrderedNames[] = {L"_under", L"alpha", L"Beta", L"Zed", L"\u03a9",
                                        L"\u03b2", L"\u30c6\u30b9\u30c8"};
const char* const kOrderedNamesUtf8[] = {"_under", "alpha",    "Beta",
                                         "Zed",    "\xce\xa9", "\xce\xb2",
                                         "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"};

class HarvestWalkTest : public ::testing::Test {
protected:
    // Below the scratch key, made with the wide calls.
    CRegistryKey CreateKey(const std::wstring& path)
    {
        CRegistryKey key;
        EXPECT_EQ(RegCreateKeyExW(scratch.Get(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, key.Out(), nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    // Stores the bytes as given: RegSetValueExW under Wine adds the terminator that a string
    // lacks, the system's own call below it does not.
    static void SetValue(HKEY key, const std::wstring& name, DWORD type, const std::string& data)
    {
        struct CountedName {  // the layout of the system's counted UTF-16 string
            USHORT bytes;
            USHORT capacity;
            const wchar_t* text;
        };
        using SetValueKey = LONG(WINAPI*)(HANDLE, const CountedName*, ULONG, ULONG, const void*,
                                          ULONG);
        static const auto setValueKey = reinterpret_cast<SetValueKey>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetValueKey")));
        ASSERT_NE(setValueKey, nullptr);
        const USHORT bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
        const CountedName counted{bytes, bytes, name.c_str()};
        EXPECT_EQ(setValueKey(key, &counted, 0, type, data.data(), static_cast<ULONG>(data.size())),
                  0);
    }

    // The dump's text, and whether a Failure ended it (which then is in failure).
    bool Harvest(std::string& text)
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        if (file == nullptr) {
            ADD_FAILURE() << "no temporary file";
            return false;
        }
        bool failed = false;
        try {
            DumpWriter(file.get()).Tree(scratch.Get(), kRoot);
        } catch (const Failure& thrown) {
            failure = thrown;
            failed = true;
        }
        std::rewind(file.get());
        char chunk[4096];
        for (size_t read; (read = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0;)
            text.append(chunk, read);
        return failed;
    }

    ScratchKey scratch{kScratchName};
    Failure failure;
};

TEST_F(HarvestWalkTest, EveryTypeIsWrittenWithItsExactBytes)
{
    {
        CRegistryKey types = CreateKey(L"Types");
        // Written last to first: the output's order is the harvest's, not the registry's.
        for (size_t row = std::size(kValueCases); row-- > 0;)
            SetValue(types.Get(), kValueCases[row].name, kValueCases[row].type,
                     kValueCases[row].data);
    }
    std::string expected = "key\t" + kRoot + "\nkey\t" + kRoot + "\\Types\n";
    for (const ValueCase& row : kValueCases)
        expected += "value\t" + kRoot + "\\Types\t" + row.fields + "\n";

    std::string text;
    EXPECT_FALSE(Harvest(text)) << failure.fact;
    EXPECT_EQ(text, expected);
}

TEST_F(HarvestWalkTest, SubKeysAndValuesComeInTheHarvestsNameOrder)
{
    for (size_t row = std::size(kOrderedNames); row-- > 0;) {
        CRegistryKey key = CreateKey(kOrderedNames[row]);
        SetValue(scratch.Get(), kOrderedNames[row], REG_DWORD, std::string(4, '\0'));
        SetValue(key.Get(), L"\u540d\u524d", REG_SZ, WideBytes(L"\u5024" + kNul));
    }
    std::string expected = "key\t" + kRoot + "\n";
    for (const char* name : kOrderedNamesUtf8)
        expected += "value\t" + kRoot + "\t" + name + "\tREG_DWORD\t0\n";
    for (const char* name : kOrderedNamesUtf8)
        expected += "key\t" + kRoot + "\\" + name + "\nvalue\t" + kRoot + "\\" + name +
                    "\t\xe5\x90\x8d\xe5\x89\x8d\tREG_SZ\t\xe5\x80\xa4\n";

    std::string text;
    EXPECT_FALSE(Harvest(text)) << failure.fact;
    EXPECT_EQ(text, expected);
}

// A package made from part of a tree would install part of it: the dump stops at the key, with
// what came before it written.
TEST_F(HarvestWalkTest, AKeyThatWillNotOpenFailsTheDumpWithItsPathAndHResult)
{
    SetValue(CreateKey(L"A").Get(), L"v", REG_SZ, WideBytes(L"a" + kNul));
    CreateKey(L"Locked\\Hidden");
    CreateKey(L"Z");
    const KeyAccessLimit limit(scratch.Get(), "Locked", 0);
    ASSERT_EQ(limit.result, ERROR_SUCCESS);

    std::string text;
    ASSERT_TRUE(Harvest(text)) << text;
    EXPECT_EQ(failure.fact, "cannot open the key " + kRoot + "\\Locked");
    EXPECT_EQ(failure.hr, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(text, "key\t" + kRoot + "\nkey\t" + kRoot + "\\A\nvalue\t" + kRoot +
                        "\\A\tv\tREG_SZ\ta\n");
}

// The program writes its output whole or not at all: a failed dump leaves the file that was
// there as it was, and no part of the new one beside it.
TEST_F(HarvestWalkTest, TheProgramReplacesItsOutputOnlyWithAWholeDump)
{
    SetValue(CreateKey(L"A").Get(), L"v", REG_SZ, WideBytes(L"a" + kNul));
    const ScratchFolder folder("nuvra-harvest-output");
    const std::string output = folder.Path() + "dump.txt";
    const auto partLeft = [&output] {
        return GetFileAttributesA((output + ".part").c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    std::ofstream(output, std::ios::binary) << "as it was\n";
    const std::string command = "\"" + LoadedDll::ProgramFolder() + "registry_harvest.exe\" dump \"" +
                                output + "\" " + kRoot;

    {
        CreateKey(L"Locked");
        const KeyAccessLimit limit(scratch.Get(), "Locked", 0);
        ASSERT_EQ(limit.result, ERROR_SUCCESS);
        EXPECT_EQ(RunToEnd(Widen(command)), 1);
        EXPECT_EQ(ReadFileText(output), "as it was\n");
        EXPECT_FALSE(partLeft());
    }
    ASSERT_EQ(RegDeleteKeyA(scratch.Get(), "Locked"), ERROR_SUCCESS);
    EXPECT_EQ(RunToEnd(Widen(command)), 0);
    EXPECT_EQ(ReadFileText(output), "key\t" + kRoot + "\nkey\t" + kRoot + "\\A\nvalue\t" +
                                        kRoot + "\\A\tv\tREG_SZ\ta\n");
    EXPECT_FALSE(partLeft());
}

}  // namespace
