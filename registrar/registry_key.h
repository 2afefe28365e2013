// Owner of one open registry key, and the few registry operations that registration needs.
#pragma once

#include "platform/windows_api.h"

// Every operation returns the registry's Win32 error code; turning it into an HRESULT is the
// caller's business.
class CRegistryKey {
public:
    CRegistryKey() = default;
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    ~CRegistryKey() { Close(); }

    LONG Create(HKEY parent, const char* name, const char* className, DWORD options,
                REGSAM access, SECURITY_ATTRIBUTES* security, DWORD* disposition);
    // A null name opens a second handle to the parent itself.
    LONG Open(HKEY parent, const char* name, REGSAM access);
    LONG Close();
    HKEY Handle() const { return keyHandle; }

    LONG WriteDWord(const char* valueName, DWORD value);
    // Throws CModuleException(E_FAIL) for a null text.
    LONG WriteString(const char* valueName, const char* text, DWORD type);
    // block: NUL-terminated strings closed by an empty one. Throws for a null block.
    LONG WriteMultiString(const char* valueName, const char* block);
    LONG WriteBinary(const char* valueName, const BYTE* bytes, DWORD count);
    LONG DeleteValue(const char* valueName);
    LONG DeleteSubKey(const char* name);
    // Removes the sub-key with everything below it, deepest first.
    LONG DeleteKeyTree(const char* name);
    LONG QuerySubKeyCount(DWORD* count) const;

private:
    friend class BorrowedKey;

    HKEY keyHandle = nullptr;
};

BOOL KeyHasSubKeys(HKEY key);

// A view of a key that someone else owns: the key's operations for the view's scope, and the
// key left open when the view goes.
class BorrowedKey {
public:
    explicit BorrowedKey(HKEY key) { lent.keyHandle = key; }
    BorrowedKey(const BorrowedKey&) = delete;
    BorrowedKey& operator=(const BorrowedKey&) = delete;
    ~BorrowedKey() { lent.keyHandle = nullptr; }

    CRegistryKey* operator->() { return &lent; }
    CRegistryKey& Key() { return lent; }

private:
    CRegistryKey lent;
};
