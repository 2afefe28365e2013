// The registry-script interpreter: registers or unregisters what one script describes.
#pragma once

#include "platform/windows_api.h"

#include <cstddef>

class CRegObject;
class CKeyOperations;
class CRegistryKey;

// What stopped a run, so that a tool can say what is wrong; the module only records it.
enum class ScriptFaultKind : unsigned char {
    None,
    EndOfText,          // the text ended where a token was needed
    UnclosedQuote,
    LongToken,          // longer than kTokenBufferSize - 2 bytes
    UnknownRoot,
    NoRootBlock,
    BadKeyName,         // empty, or holding a backslash
    LongValueName,
    NoAssignment,       // a value name without "="
    UnknownType,
    BlockBehindValue,
    BlockBehindDelete,
    TooDeep,
    ValueText,          // the value's text could not be written as its type
    Registry,           // the registry refused the key or value at the token
    UnclosedVariable,   // a '%' that no '%' closes
    LongVariableName,
    UndefinedVariable,
    TakingBack,          // set during a registration's take-back, which records no fault
};

// Told what a run reads, for a tool that maps or annotates the text; the module sets none.
class ScriptRunListener {
public:
    // A %NAME% or %% of the text as given (sourceBytes long) became expandedBytes of the
    // expanded text at expandedOffset.
    virtual void Expanded(size_t sourceOffset, size_t sourceBytes, size_t expandedOffset,
                          size_t expandedBytes) = 0;
    // Registration is about to write a value of the type from this text, whose token starts at
    // tokenOffset of the expanded text.
    virtual void ValueText(VARTYPE type, const char* text, size_t tokenOffset) = 0;

protected:
    ~ScriptRunListener() = default;
};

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
    // The first fault of the last run, the start of the token at fault and of the token before
    // it (kNoOffset when there is none), and where the root block being read starts; offsets
    // into the expanded text. A registration's take-back leaves them as the fault set them.
    static constexpr size_t kNoOffset = ~size_t{0};
    ScriptFaultKind faultKind = ScriptFaultKind::None;
    size_t faultTokenOffset = kNoOffset;
    size_t faultPreviousTokenOffset = kNoOffset;
    size_t rootBlockOffset = kNoOffset;
    // What the last registration's take-back of its failing root block answered; a take-back
    // that meets a fault of the text stops there, like any walk.
    HRESULT takeBackResult = S_OK;
    ScriptRunListener* listener = nullptr;  // not owned

    // Records the first fault, at the token given, and answers DISP_E_EXCEPTION or hr.
    HRESULT Fault(ScriptFaultKind kind, const char* at, HRESULT hr = DISP_E_EXCEPTION);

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
    HRESULT ReadUnregisterKeywords(char* token, bool& removing, bool& keyName);
    HRESULT ReadToKeyBlock(char* token);
    HRESULT RemoveWalkedKey(HKEY parent, CRegistryKey& key, const char* nameStart, bool removing);
    HRESULT UnregisterValueEntry(char* token, HKEY parent, bool removing);
    HRESULT ReadValueName(char* token, char* valueName);

    const char* tokenStart = nullptr;  // into the expanded text, at the token last read
    const char* previousTokenStart = nullptr;
    const char* expandedStart = nullptr;
};
