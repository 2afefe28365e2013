#include "registrar/registry_key.h"

#include "module/failure_helpers.h"

namespace {

constexpr DWORD kSubKeyNameBytes = 256;

}  // namespace

LONG CRegistryKey::Create(HKEY parent, const char* name, const char* className, DWORD options,
                          REGSAM access, SECURITY_ATTRIBUTES* security, DWORD* disposition)
{
    HKEY created = nullptr;
    const LONG result = RegCreateKeyExA(parent, name, 0, const_cast<char*>(className), options,
                                        access, security, &created, disposition);
    if (result != ERROR_SUCCESS)
        return result;
    const LONG closed = Close();
    keyHandle = created;
    return closed;
}

// The new key is opened before the old one is closed, so a failed open leaves the held key in
// place. On success the result is that of closing the old key; the new one is held either way.
LONG CRegistryKey::Open(HKEY parent, const char* name, REGSAM access)
{
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExA(parent, name, 0, access, &opened);
    if (result != ERROR_SUCCESS)
        return result;
    const LONG closed = Close();
    keyHandle = opened;
    return closed;
}

LONG CRegistryKey::Close()
{
    if (keyHandle == nullptr)
        return ERROR_SUCCESS;
    const LONG result = RegCloseKey(keyHandle);
    // Cleared even when the close fails, so the destructor won't close the same handle again.
    keyHandle = nullptr;
    return result;
}

// A null valueName, here and in the other writes, sets the key's default value.
LONG CKeyOperations::WriteDWord(const char* valueName, DWORD value)
{
    return RegSetValueExA(keyHandle, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value));
}

LONG CKeyOperations::WriteString(const char* valueName, const char* text, DWORD type)
{
    if (text == nullptr)
        ThrowModuleException(E_FAIL);
    return RegSetValueExA(keyHandle, valueName, 0, type, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(lstrlenA(text)) + 1);
}

LONG CKeyOperations::WriteMultiString(const char* valueName, const char* block)
{
    if (block == nullptr)
        ThrowModuleException(E_FAIL);
    // Counts every string with its NUL, plus the closing empty string: "a", "bc" and the end give
    // 2 + 3 + 1 = 6 bytes.
    DWORD count = 0;
    const char* text = block;
    for (;;) {
        const DWORD size = static_cast<DWORD>(lstrlenA(text)) + 1;
        count += size;
        if (size == 1)
            break;
        text += size;
    }
    return RegSetValueExA(keyHandle, valueName, 0, REG_MULTI_SZ,
                          reinterpret_cast<const BYTE*>(block), count);
}

LONG CKeyOperations::WriteBinary(const char* valueName, const BYTE* bytes, DWORD count)
{
    return RegSetValueExA(keyHandle, valueName, 0, REG_BINARY, bytes, count);
}

LONG CKeyOperations::DeleteValue(const char* valueName)
{
    return RegDeleteValueA(keyHandle, valueName);
}

LONG CKeyOperations::DeleteSubKey(const char* name)
{
    return RegDeleteKeyA(keyHandle, name);
}

LONG CKeyOperations::DeleteKeyTree(const char* name)
{
    CRegistryKey child;
    const LONG opened = child.Open(keyHandle, name, KEY_READ | KEY_WRITE);
    if (opened != ERROR_SUCCESS)
        return opened;
    for (;;) {
        char subKeyName[kSubKeyNameBytes];
        DWORD nameLength = kSubKeyNameBytes;
        FILETIME written{};
        // Index 0 every time: the sub-key found there is deleted before the next enumeration.
        if (RegEnumKeyExA(child.Get(), 0, subKeyName, &nameLength, nullptr, nullptr, nullptr,
                          &written) != ERROR_SUCCESS)
            break;
        const LONG removed = child.DeleteKeyTree(subKeyName);
        if (removed != ERROR_SUCCESS)
            return removed;
    }
    child.Close();
    return RegDeleteKeyA(keyHandle, name);
}

LONG CKeyOperations::QuerySubKeyCount(DWORD* count) const
{
    return RegQueryInfoKeyA(keyHandle, nullptr, nullptr, nullptr, count, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A failed query answers FALSE, just like a key without sub-keys.
BOOL KeyHasSubKeys(HKEY key)
{
    DWORD subKeys = 0;
    return BorrowedKey(key).QuerySubKeyCount(&subKeys) == ERROR_SUCCESS && subKeys > 0;
}
