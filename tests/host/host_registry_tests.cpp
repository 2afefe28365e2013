// The host layer keeps the registry semantics that the registrar and its tests rely on.
#include "platform/host/host_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HostRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetHostRegistry(); }
    void TearDown() override
    {
        EXPECT_EQ(OpenHostKeyHandles(), 0u);
        ResetHostRegistry();
    }

    HKEY Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }
};

TEST_F(HostRegistryTest, NamesMatchWithoutCaseAndEnumerateInFoldedOrder)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Top\\beta"));
    RegCloseKey(Create(HKEY_CURRENT_USER, "TOP\\Alpha\\Deep"));
    HKEY top = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "top", 0, KEY_READ, &top), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[8];
    DWORD length = sizeof(name);
    for (DWORD i = 0; RegEnumKeyExA(top, i, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
         ++i, length = sizeof(name))
        names.emplace_back(name, length);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));
    DWORD tooShort = 5;  // "Alpha" needs six with its NUL
    EXPECT_EQ(RegEnumKeyExA(top, 0, name, &tooShort, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyExA(top, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    DWORD subKeys = 0;
    EXPECT_EQ(RegQueryInfoKeyA(top, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    RegCloseKey(top);
    // Each root is a tree of its own.
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Top", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
}

TEST_F(HostRegistryTest, ValuesKeepTheirTypeAndExactBytes)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Values");
    const BYTE odd[] = {'a', 0, 'b'};
    ASSERT_EQ(RegSetValueExA(key, "Odd", 0, REG_SZ, odd, sizeof(odd)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_BINARY, odd, 2), ERROR_SUCCESS);
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "ODD", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("a\0b", 3));
    size = 1;
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(RegDeleteValueA(key, "odd"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "odd"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(HostRegistryTest, RemovalRefusesKeysWithSubKeysAndDeadHandlesSaySo)
{
    HKEY child = Create(HKEY_CURRENT_USER, "Parent\\Child");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent\\Child"), ERROR_SUCCESS);
    const BYTE text[] = "x";
    EXPECT_EQ(RegSetValueExA(child, "V", 0, REG_SZ, text, 2), ERROR_KEY_DELETED);
    RegCloseKey(child);
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Parent"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent"), ERROR_FILE_NOT_FOUND);
}

TEST_F(HostRegistryTest, AnAccessLimitRefusesOpensAndHandlesKeepTheirRights)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Limited"));
    ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Limited", KEY_READ), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Limited", 0, KEY_READ | KEY_WRITE, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Limited", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Limited", 0, KEY_READ, &key), ERROR_SUCCESS);
    const BYTE text[] = "x";
    EXPECT_EQ(RegSetValueExA(key, "V", 0, REG_SZ, text, 2), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Limited"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Limited", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Limited", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(LimitHostKeyAccess(HKEY_CURRENT_USER, "Limited", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Limited"), ERROR_SUCCESS);
}

TEST_F(HostRegistryTest, NamesPastTheRegistryLimitAndEmptyPartsAreRefused)
{
    HKEY key = nullptr;
    for (const std::string& path : {std::string(256, 'k'), std::string("A\\\\B"),
                                    std::string("\\A")}) {
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_INVALID_PARAMETER)
            << path;
    }
    RegCloseKey(Create(HKEY_CURRENT_USER, std::string(255, 'k').c_str()));
}

TEST_F(HostRegistryTest, ChangesAreReportedInOrder)
{
    std::vector<std::string> seen;
    ObserveHostRegistry([&](const RegistryChangeEvent& event) {
        const char* kinds[] = {"create ", "remove ", "write ", "remove value "};
        seen.push_back(kinds[static_cast<int>(event.change)] + event.keyPath +
                       (event.valueName.empty() ? "" : ":" + event.valueName) +
                       (event.overwrote ? " again" : "") + (event.withKey ? " with key" : ""));
    });
    HKEY key = Create(HKEY_CLASSES_ROOT, "A\\B");
    const BYTE text[] = "x";
    RegSetValueExA(key, "V", 0, REG_SZ, text, 2);
    RegSetValueExA(key, "v", 0, REG_SZ, text, 2);
    RegCloseKey(key);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "A");
    ObserveHostRegistry(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"create HKCR\\A", "create HKCR\\A\\B",
                                              "write HKCR\\A\\B:V", "write HKCR\\A\\B:V again",
                                              "remove value HKCR\\A\\B:V with key",
                                              "remove HKCR\\A\\B", "remove HKCR\\A"}));
}

TEST(HostText, SingleByteCodePageStepsAndConverts)
{
    ASSERT_EQ(GetACP(), 1252u);
    const char text[] = "\x95\x5C" "a";
    EXPECT_FALSE(IsDBCSLeadByte(0x95));
    EXPECT_EQ(CharNextA(text), text + 1);
    EXPECT_EQ(CharNextA(text + 3), text + 3);
    wchar_t wide[4] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9\x80", -1, wide, 4), 3);
    EXPECT_EQ(wide[0], L'\x00E9');
    EXPECT_EQ(wide[1], L'\x20AC');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char back[4] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\x00E9\x3042", -1, back, 4, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(back), "\xE9?");
    EXPECT_EQ(lstrcmpiA("ForceRemove", "FORCEREMOVE"), 0);
    EXPECT_NE(lstrcmpiA("Val", "Va"), 0);
}

}  // namespace
