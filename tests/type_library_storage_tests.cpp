// The type library as stored: resource "TYPELIB" 1 (language 1041) of the module, and the same
// bytes in nuvra.tlb beside it. Read as bytes because the run time does not report every stored
// field unchanged (it drops TYPEFLAG_FOLEAUTOMATION from dispatch types).
#include "common/library_platform.h"
#include "common/loaded_dll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Fixed layout of a compiled ("MSFT") type library.
constexpr size_t kHeaderSize = 0x54;
// The low four bits hold the target system; kHelpDllFlag is a separate bit of the same word.
constexpr size_t kVarFlagsOffset = 0x14;
constexpr size_t kVersionOffset = 0x18;
constexpr size_t kLibraryFlagsOffset = 0x1C;
constexpr size_t kTypeInfoCountOffset = 0x20;
constexpr uint32_t kHelpDllFlag = 0x100;  // a help-string DLL name follows the header
constexpr size_t kTypeInfoRecordSize = 0x64;
constexpr size_t kRecordKindOffset = 0x00;
constexpr size_t kRecordElementsOffset = 0x18;  // functions low word, variables high word
constexpr size_t kRecordFlagsOffset = 0x30;
constexpr size_t kRecordImplTypesOffset = 0x4C;  // implemented types low word, vtable bytes high

// Copies the bytes because an offset need not be aligned. An offset past the end yields 0 rather
// than an error, so a caller for which 0 is a plausible value has to check the range itself.
uint32_t Word32(const Bytes& bytes, size_t offset)
{
    uint32_t value = 0;
    if (offset + sizeof(value) <= bytes.size())
        std::memcpy(&value, &bytes[offset], sizeof(value));
    return value;
}

Bytes ReadTypelibResource()
{
    LoadedLibrary module(LoadedDll::DefaultPath().c_str(), LOAD_LIBRARY_AS_DATAFILE);
    if (!module.IsLoaded())
        return {};
    HRSRC found = FindResourceExA(module.Get(), "TYPELIB", MAKEINTRESOURCEA(1),
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN));
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module.Get(), found);
    const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
    if (data == nullptr)
        return {};
    return Bytes(data, data + SizeofResource(module.Get(), found));
}

Bytes ReadFileBytes(const std::string& path)
{
    // Text mode would change line ends and could stop at a 0x1A byte. A file that cannot be opened
    // gives an empty result, which never equals the checked bytes of the fixture.
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class TypeLibraryStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes = ReadTypelibResource();
        // The size is checked first because memcmp reads four bytes. A failed ASSERT in SetUp
        // keeps the test body from running.
        ASSERT_GE(bytes.size(), kHeaderSize);
        ASSERT_EQ(std::memcmp(bytes.data(), "MSFT", 4), 0);
    }

    size_t TypeInfoRecord(uint32_t index) const
    {
        // The header is followed by one 4-byte offset for each type info, then by the segment
        // directory. With two type infos and no help DLL entry the directory starts at 0x54 + 8 =
        // 0x5C, or at 0x60 with that entry.
        size_t directory = kHeaderSize + 4 * Word32(bytes, kTypeInfoCountOffset);
        if (Word32(bytes, kVarFlagsOffset) & kHelpDllFlag)
            directory += 4;
        // The first entry of the segment directory locates the type info records.
        return Word32(bytes, directory) + index * kTypeInfoRecordSize;
    }

    bool Contains(const char* text) const
    {
        // The terminating NUL is left out, so the text is found whether or not the library stores
        // one after it.
        const Bytes wanted(text, text + std::strlen(text));
        return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
    }

    Bytes bytes;
};

TEST_F(TypeLibraryStorage, TlbBesideTheModuleHoldsTheSameLibrary)
{
    EXPECT_EQ(ReadFileBytes(LoadedDll::ProgramFolder() + "nuvra.tlb"), bytes);
}

TEST_F(TypeLibraryStorage, HeaderHoldsWin32VersionOneAndNoFlags)
{
    EXPECT_EQ(Word32(bytes, kVarFlagsOffset) & 0xF, static_cast<uint32_t>(kLibraryPlatform));
    EXPECT_EQ(Word32(bytes, kVersionOffset), 1u);  // major in the low word, minor 0 above
    EXPECT_EQ(Word32(bytes, kLibraryFlagsOffset), 0u);
    EXPECT_EQ(Word32(bytes, kTypeInfoCountOffset), 2u);
}

TEST_F(TypeLibraryStorage, TypeInfoRecordsHoldKindsFlagsAndVtableSize)
{
    struct RecordCase { uint32_t index; uint32_t kind; uint32_t flags; uint32_t functions;
                        uint32_t implTypes; uint32_t vtableBytes; };
    const RecordCase kRecords[] = {
        {0, TKIND_COCLASS, TYPEFLAG_FCANCREATE, 0, 1, 0},
        {1, TKIND_DISPATCH, 0x1140, 2, 1, 9 * sizeof(void*)},
    };
    for (const RecordCase& record : kRecords) {
        SCOPED_TRACE(record.index);
        const size_t offset = TypeInfoRecord(record.index);
        ASSERT_LE(offset + kTypeInfoRecordSize, bytes.size());
        EXPECT_EQ(Word32(bytes, offset + kRecordKindOffset) & 0xF, record.kind);
        EXPECT_EQ(Word32(bytes, offset + kRecordFlagsOffset), record.flags);
        EXPECT_EQ(Word32(bytes, offset + kRecordElementsOffset), record.functions);
        const uint32_t implWord = Word32(bytes, offset + kRecordImplTypesOffset);
        EXPECT_EQ(implWord & 0xFFFF, record.implTypes);
        EXPECT_EQ(implWord >> 16, record.vtableBytes);
    }
}

TEST_F(TypeLibraryStorage, HelpStringsAreCodePage932)
{
    // Bytes above 0x7F are written as escapes, so the comparison does not depend on the encoding
    // of this source file.
    const char* const kHelpStrings[] = {
        "nuvra 1.0 \xC0\xB2\xCC\xDF \xD7\xB2\xCC\xDE\xD7\xD8",
        "\xD2\xBF\xAF\xC4\xDE SetForceUpdateFlag",
        "\xD2\xBF\xAF\xC4\xDE ExecUpdate",
        "QelAutoUpdate Class",
        "IQelAutoUpdate Interface",
    };
    for (const char* help : kHelpStrings) {
        SCOPED_TRACE(help);
        EXPECT_TRUE(Contains(help));
    }
}

}  // namespace
