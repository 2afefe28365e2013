// The registry-script interpreter: registers or unregisters what one script describes.
#pragma once

#include "platform/windows_api.h"

#include <cstddef>

class CRegObject;
class CKeyOperations;
class CRegistryKey;

// Blocks nest at most as deep as registry keys may (512 levels); a deeper block is a fault of
// the text rather than a way to exhaust the stack.
constexpr int kDeepestBlock = 512;
// Value names are read into a buffer of this size; a longer name is refused.
constexpr int kValueNameBytes = 260;

class CRegScriptParser {
public:
    explicit CRegScriptParser(CRegObject* registrar) : current(nullptr), registrar(registrar) {}
    CRegScriptParser(const CRegScriptParser&) = delete;
    CRegScriptParser& operator=(const CRegScriptParser&) = delete;

    // Registering, a root block that fails is walked again in unregister mode to take back
    // what it wrote. No exception leaves.
    HRESULT RunScript(const char* text, BOOL registering);

    // Entered just behind a block's "{"; returns with its "}" in token and current behind it.
    HRESULT WalkBlock(char* token, HKEY parent, BOOL registering, BOOL skipOnly, int depth);
    // Entered with the "=" of an assignment in token; returns with the token behind the value.
    HRESULT WriteScriptValue(CKeyOperations& key, const char* valueName, char* token);
    HRESULT SkipValueAssignment(char* token);

    static bool IsRemovableKeyName(const char* name);
    static BYTE HexDigitValue(char digit);

    const char* current;  // into the expanded text, which RunScript owns
    CRegObject* registrar;  // not owned
    // Where the last run stopped reading, in bytes: into the text as given when its variables
    // could not be expanded, else into the expanded text. Lets a tool say where a fault lies.
    size_t stopOffset = 0;
    bool stoppedInExpansion = false;

private:
    HRESULT RunRootBlocks(char* token, BOOL registering);
    HRESULT GuardedWalk(char* token, HKEY root, BOOL registering);
    // Every read into the shared token buffer goes through here, so tokenStart always tells
    // where the token in that buffer begins.
    HRESULT ReadNextToken(char* token);

    HRESULT RegisterEntry(char* token, HKEY parent, CRegistryKey& currentKey, int depth);
    HRESULT RemoveNamedKeyTree(char* token, HKEY parent);
    HRESULT RegisterDeleteEntry(char* token, HKEY parent);
    HRESULT RegisterKeyEntry(char* token, HKEY parent, CRegistryKey& currentKey);
    HRESULT RegisterValueEntry(char* token, HKEY parent);
    HRESULT UnregisterEntry(char* token, HKEY parent, CRegistryKey& currentKey, BOOL skipOnly,
                            int depth);
    HRESULT ReadUnregisterKeywords(char* token, bool& removing);
    HRESULT ReadToKeyBlock(char* token);
    HRESULT RemoveWalkedKey(HKEY parent, CRegistryKey& key, const char* nameStart, bool removing);
    HRESULT UnregisterValueEntry(char* token, HKEY parent, bool removing);
    HRESULT ReadValueName(char* token, char* valueName);

    const char* tokenStart = nullptr;  // into the expanded text, at the token last read
};
