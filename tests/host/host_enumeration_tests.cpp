// Enumeration of the in-memory registry between changes: an index asked for after a key or a
// value came or went names what stands at that index now, as the system's registry does.
#include "platform/host/host_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HostEnumerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetHostRegistry();
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Top", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &top, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(top);
        EXPECT_EQ(OpenHostKeyHandles(), 0u);
        ResetHostRegistry();
    }

    void AddKey(const char* name)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(top, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    void AddValue(const char* name)
    {
        ASSERT_EQ(RegSetValueExA(top, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
                  ERROR_SUCCESS);
    }

    // The name that an enumeration call gives, or "" past the end.
    template <class Enumerate>
    static std::string NameFrom(Enumerate enumerate)
    {
        char name[64];
        DWORD length = sizeof(name);
        return enumerate(name, &length) == ERROR_SUCCESS ? name : "";
    }

    std::string KeyAt(DWORD index)
    {
        return NameFrom([&](char* name, DWORD* length) {
            return RegEnumKeyExA(top, index, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    }

    std::string ValueAt(DWORD index)
    {
        return NameFrom([&](char* name, DWORD* length) {
            return RegEnumValueA(top, index, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    }

    HKEY top = nullptr;
};

TEST_F(HostEnumerationTest, AKeyIndexAfterAChangeNamesTheKeyThereNow)
{
    AddKey("B");
    AddKey("D");
    EXPECT_EQ(KeyAt(0), "B");
    AddKey("A");  // sorts before the key the last step stood on
    EXPECT_EQ(KeyAt(1), "B");
    EXPECT_EQ(KeyAt(2), "D");
    ASSERT_EQ(RegDeleteKeyA(top, "A"), ERROR_SUCCESS);
    EXPECT_EQ(KeyAt(1), "D");
    EXPECT_EQ(KeyAt(0), "B");
    EXPECT_EQ(KeyAt(2), "");
}

TEST_F(HostEnumerationTest, AValueIndexAfterAChangeNamesTheValueThereNow)
{
    AddValue("First");
    AddValue("Second");
    AddValue("Third");
    EXPECT_EQ(ValueAt(1), "Second");
    ASSERT_EQ(RegDeleteValueA(top, "First"), ERROR_SUCCESS);
    EXPECT_EQ(ValueAt(1), "Third");
    AddValue("first");  // written again: it goes behind the others
    EXPECT_EQ(ValueAt(2), "first");
    EXPECT_EQ(ValueAt(0), "Second");
    EXPECT_EQ(ValueAt(3), "");
}

}  // namespace
