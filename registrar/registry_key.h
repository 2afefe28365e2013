// Owner of one open registry key, and the few registry operations that registration needs.
#pragma once

#include "platform/windows_api.h"

// The operations on an open key, whoever owns it. Every operation returns the registry's Win32
// error code; turning it into an HRESULT is the caller's business.
class CKeyOperations {
public:
    CKeyOperations(const CKeyOperations&) = delete;
    CKeyOperations& operator=(const CKeyOperations&) = delete;

    HKEY Get() const { return keyHandle; }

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

protected:
    CKeyOperations() = default;
    explicit CKeyOperations(HKEY key) : keyHandle(key) {}
    ~CKeyOperations() = default;

    HKEY keyHandle = nullptr;
};

// The owner: the key it holds is closed when the owner goes or takes another. Moves, never
// copies.
class CRegistryKey : public CKeyOperations {
public:
    CRegistryKey() = default;
    CRegistryKey(CRegistryKey&& other) : CKeyOperations(other.Detach()) {}
    CRegistryKey& operator=(CRegistryKey&& other)
    {
        if (this != &other) {
            Close();
            keyHandle = other.Detach();
        }
        return *this;
    }
    ~CRegistryKey() { Close(); }

    LONG Create(HKEY parent, const char* name, const char* className, DWORD options,
                REGSAM access, SECURITY_ATTRIBUTES* security, DWORD* disposition);
    // A null name opens a second handle to the parent itself.
    LONG Open(HKEY parent, const char* name, REGSAM access);
    LONG Close();

    // For a call that hands out an open key (RegOpenKeyExW and the like): the key held is closed
    // and the call writes the new one into the owner.
    //
    // After a failed call through Out() the owner holds nothing: the slot is null before the
    // call, and the registry's open and create functions leave null there when they fail. So
    // the caller never detaches after a failure; the owner has nothing to close. (Open and
    // Create differ on purpose: a failed one leaves the key held before as it was.)
    HKEY* Out()
    {
        Close();
        return &keyHandle;
    }
    // Hands the key on; the owner holds none after.
    HKEY Detach()
    {
        const HKEY key = keyHandle;
        keyHandle = nullptr;
        return key;
    }
};

BOOL KeyHasSubKeys(HKEY key);

// A view of a key that someone else owns: the key's operations for the view's scope, and the
// key left open when the view goes. It cannot close the key, nor open another in its place.
class BorrowedKey : public CKeyOperations {
public:
    explicit BorrowedKey(HKEY key) : CKeyOperations(key) {}
};
