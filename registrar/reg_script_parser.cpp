#include "registrar/reg_script_parser.h"

#include "module/call_guarded.h"
#include "module/failure_helpers.h"
#include "module/inline_or_heap_buffer.h"
#include "module/text_conversion.h"
#include "registrar/reg_object.h"
#include "registrar/registry_key.h"
#include "registrar/script_output_buffer.h"
#include "registrar/script_tokens.h"

#include <cstring>

// WalkBlock, RegisterEntry and the unregister entries call one another once per level of
// nesting, so their frames hold no buffer: functions that hold one are kept out of line and
// called only where no deeper walk follows, and a key name needed after its block is read
// again from the text instead of being kept across the walk.
#define NUVRA_OUT_OF_LINE __attribute__((noinline))

namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
constexpr size_t kInlineValueBytes = 256;

bool IsBlockOpening(const char* token)
{
    return token[0] == '{' && token[1] == '\0';
}

class TaskMemoryText {
public:
    explicit TaskMemoryText(char* text) : text(text) {}
    TaskMemoryText(const TaskMemoryText&) = delete;
    TaskMemoryText& operator=(const TaskMemoryText&) = delete;
    ~TaskMemoryText() { CoTaskMemFree(text); }
    const char* Get() const { return text; }

private:
    char* text;
};

// Value bytes built inside the call when they fit, else on the heap.
using ValueBytes = InlineOrHeapBuffer<BYTE, kInlineValueBytes>;

HRESULT WriteBinaryText(CKeyOperations& key, const char* valueName, const char* text)
{
    const size_t digits = std::strlen(text);
    if (digits % 2 != 0)
        return E_FAIL;
    ValueBytes value(digits / 2);
    if (value.Get() == nullptr)
        return E_FAIL;
    std::memset(value.Get(), 0, digits / 2);
    for (size_t i = 0; i < digits; ++i)
        value.Get()[i / 2] |= CRegScriptParser::HexDigitValue(text[i]) << (i % 2 == 0 ? 4 : 0);
    return HresultFromWin32(
        static_cast<DWORD>(key.WriteBinary(valueName, value.Get(), static_cast<DWORD>(digits / 2))));
}

HRESULT WriteMultiStringText(CKeyOperations& key, const char* valueName, const char* text)
{
    ValueBytes value(std::strlen(text) + 2);
    if (value.Get() == nullptr)
        return E_OUTOFMEMORY;
    char* out = reinterpret_cast<char*>(value.Get());
    const char* in = text;
    while (*in != '\0') {
        if (in[0] == '\\' && in[1] == '0') {
            *out++ = '\0';
            in += 2;
            continue;
        }
        const bool leadByte = IsDBCSLeadByte(static_cast<BYTE>(*in));
        *out++ = *in++;
        if (leadByte) {
            if (*in == '\0')
                break;
            *out++ = *in++;
        }
    }
    *out++ = '\0';
    *out = '\0';
    return HresultFromWin32(static_cast<DWORD>(
        key.WriteMultiString(valueName, reinterpret_cast<const char*>(value.Get()))));
}

HRESULT WriteNumberText(CKeyOperations& key, const char* valueName, const char* text)
{
    ConversionBufferList buffers;
    const wchar_t* wideText = ConvertToWide(text, buffers);
    if (wideText == nullptr)
        return E_OUTOFMEMORY;
    ULONG number = 0;
    const HRESULT hr = VarUI4FromStr(const_cast<wchar_t*>(wideText), 0, 0, &number);
    if (FAILED(hr))
        return hr;
    return HresultFromWin32(static_cast<DWORD>(key.WriteDWord(valueName, number)));
}

HRESULT WriteTypedValue(CKeyOperations& key, const char* valueName, VARTYPE type, const char* text)
{
    switch (type) {
    case VT_BSTR:
        return HresultFromWin32(static_cast<DWORD>(key.WriteString(valueName, text, REG_SZ)));
    case VT_UI4:
        return WriteNumberText(key, valueName, text);
    case VT_UI1:
        return WriteBinaryText(key, valueName, text);
    case VT_BSTR | VT_BYREF:
        return WriteMultiStringText(key, valueName, text);
    default:
        return DISP_E_EXCEPTION;
    }
}

}  // namespace

HRESULT CRegScriptParser::RunScript(const char* text, BOOL registering)
{
    stopOffset = 0;
    stoppedInExpansion = false;
    faultKind = ScriptFaultKind::None;
    faultTokenOffset = kNoOffset;
    faultPreviousTokenOffset = kNoOffset;
    rootBlockOffset = kNoOffset;
    takeBackResult = S_OK;
    tokenStart = nullptr;
    previousTokenStart = nullptr;
    const HRESULT hr = CallGuarded([&] {
        char* expandedText = nullptr;
        HRESULT expansion = ExpandVariables(*this, text, &expandedText);
        if (FAILED(expansion)) {
            stoppedInExpansion = true;
            stopOffset = current == nullptr ? 0 : static_cast<size_t>(current - text);
            return expansion;
        }
        TaskMemoryText expanded(expandedText);
        current = expanded.Get();
        expandedStart = current;
        char token[kTokenBufferSize];
        const HRESULT walked = RunRootBlocks(token, registering);
        stopOffset = static_cast<size_t>(current - expanded.Get());
        return walked;
    });
    current = nullptr;
    tokenStart = nullptr;
    previousTokenStart = nullptr;
    expandedStart = nullptr;
    return hr;
}

HRESULT CRegScriptParser::Fault(ScriptFaultKind kind, const char* at, HRESULT hr)
{
    if (faultKind != ScriptFaultKind::None)
        return hr;
    faultKind = kind;
    if (expandedStart != nullptr) {
        faultTokenOffset = at == nullptr ? kNoOffset : static_cast<size_t>(at - expandedStart);
        faultPreviousTokenOffset = previousTokenStart == nullptr || previousTokenStart == at
                                       ? kNoOffset
                                       : static_cast<size_t>(previousTokenStart - expandedStart);
    }
    return hr;
}

HRESULT CRegScriptParser::RunRootBlocks(char* token, BOOL registering)
{
    while (*current != '\0') {
        // From here on the text belongs to this root block, its root key included.
        rootBlockOffset = static_cast<size_t>(current - expandedStart);
        HRESULT hr = ReadNextToken(token);
        if (FAILED(hr))
            return hr;
        const HKEY root = LookupRootKey(token);
        if (root == nullptr)
            return Fault(ScriptFaultKind::UnknownRoot, tokenStart);
        hr = ReadNextToken(token);
        if (FAILED(hr))
            return hr;
        if (token[0] != '{')
            return Fault(ScriptFaultKind::NoRootBlock, tokenStart);
        if (registering) {
            const char* blockStart = current;
            hr = GuardedWalk(token, root, TRUE);
            if (FAILED(hr)) {
                const char* stopped = current;
                // The take-back's own faults are not the registration's.
                const ScriptFaultKind kind = faultKind;
                faultKind = ScriptFaultKind::TakingBack;
                current = blockStart;
                takeBackResult = GuardedWalk(token, root, FALSE);
                current = stopped;  // where the registration stopped, not its take-back
                faultKind = kind;
                return hr;
            }
        } else {
            hr = GuardedWalk(token, root, FALSE);
            if (FAILED(hr))
                return hr;
        }
        SkipBlanks(current);
    }
    return S_OK;
}

// A failure thrown out of a walk is a failed walk like any other, so registration still takes
// the block back.
HRESULT CRegScriptParser::GuardedWalk(char* token, HKEY root, BOOL registering)
{
    return CallGuarded([&] { return WalkBlock(token, root, registering, FALSE, 1); });
}

HRESULT CRegScriptParser::WalkBlock(char* token, HKEY parent, BOOL registering, BOOL skipOnly,
                                    int depth)
{
    if (depth > kDeepestBlock)
        return Fault(ScriptFaultKind::TooDeep, tokenStart);
    CRegistryKey currentKey;
    HRESULT hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    while (token[0] != '}') {
        hr = registering ? RegisterEntry(token, parent, currentKey, depth)
                         : UnregisterEntry(token, parent, currentKey, skipOnly, depth);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CRegScriptParser::ReadNextToken(char* token)
{
    SkipBlanks(current);
    previousTokenStart = tokenStart;
    tokenStart = current;
    const HRESULT hr = ReadToken(current, token);
    if (SUCCEEDED(hr))
        return hr;
    // A quoted token that fails at the text's end found no closing quote; any other stops
    // before a character that would overfill the buffer.
    ScriptFaultKind kind = ScriptFaultKind::LongToken;
    if (*tokenStart == '\0')
        kind = ScriptFaultKind::EndOfText;
    else if (*current == '\0' && *tokenStart == '\'')
        kind = ScriptFaultKind::UnclosedQuote;
    return Fault(kind, tokenStart, hr);
}

HRESULT CRegScriptParser::RegisterEntry(char* token, HKEY parent, CRegistryKey& currentKey,
                                        int depth)
{
    if (IsWord(token, "Delete"))
        return RegisterDeleteEntry(token, parent);
    HRESULT hr = S_OK;
    if (IsWord(token, "ForceRemove")) {
        hr = RemoveNamedKeyTree(token, parent);
        if (FAILED(hr))
            return hr;
    }
    if (IsWord(token, "NoRemove")) {
        hr = ReadNextToken(token);
        if (FAILED(hr))
            return hr;
    }
    if (IsWord(token, "Val")) {
        hr = RegisterValueEntry(token, parent);
        if (FAILED(hr))
            return hr;
        // A value owns no keys: a block right behind it belongs to nothing.
        return IsBlockOpening(token) ? Fault(ScriptFaultKind::BlockBehindValue, tokenStart)
                                     : S_OK;
    }
    hr = RegisterKeyEntry(token, parent, currentKey);
    if (FAILED(hr))
        return hr;
    if (IsBlockOpening(token)) {
        hr = WalkBlock(token, currentKey.Get(), TRUE, FALSE, depth + 1);
        if (FAILED(hr))
            return hr;
        hr = ReadNextToken(token);
    }
    return hr;
}

// Entered with ForceRemove or Delete in token; returns with the name of the removed key in it.
HRESULT CRegScriptParser::RemoveNamedKeyTree(char* token, HKEY parent)
{
    const HRESULT hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    if (!NamesOneKey(token))
        return Fault(ScriptFaultKind::BadKeyName, tokenStart);
    if (IsRemovableKeyName(token))
        BorrowedKey(parent).DeleteKeyTree(token);  // a key that is not there is no fault
    return S_OK;
}

HRESULT CRegScriptParser::RegisterDeleteEntry(char* token, HKEY parent)
{
    HRESULT hr = RemoveNamedKeyTree(token, parent);
    if (FAILED(hr))
        return hr;
    hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    hr = SkipValueAssignment(token);
    if (FAILED(hr))
        return hr;
    // The deleted key is not created, so a block behind it would have no key to fill.
    return IsBlockOpening(token) ? Fault(ScriptFaultKind::BlockBehindDelete, tokenStart) : S_OK;
}

HRESULT CRegScriptParser::RegisterKeyEntry(char* token, HKEY parent, CRegistryKey& currentKey)
{
    if (!NamesOneKey(token))
        return Fault(ScriptFaultKind::BadKeyName, tokenStart);
    if (currentKey.Open(parent, token, kReadWrite) != ERROR_SUCCESS &&
        currentKey.Open(parent, token, KEY_READ) != ERROR_SUCCESS) {
        const LONG created = currentKey.Create(parent, token, nullptr, REG_OPTION_NON_VOLATILE,
                                               kReadWrite, nullptr, nullptr);
        if (created != ERROR_SUCCESS)
            return Fault(ScriptFaultKind::Registry, tokenStart,
                         HresultFromWin32(static_cast<DWORD>(created)));
    }
    HRESULT hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    if (token[0] == '=')
        hr = WriteScriptValue(currentKey, nullptr, token);
    return hr;
}

NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::ReadValueName(char* token, char* valueName)
{
    HRESULT hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    const size_t bytes = std::strlen(token) + 1;
    if (bytes > static_cast<size_t>(kValueNameBytes))
        return Fault(ScriptFaultKind::LongValueName, tokenStart);
    std::memcpy(valueName, token, bytes);
    hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    return token[0] == '=' ? S_OK : Fault(ScriptFaultKind::NoAssignment, tokenStart);
}

NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::RegisterValueEntry(char* token, HKEY parent)
{
    char valueName[kValueNameBytes];
    const HRESULT hr = ReadValueName(token, valueName);
    if (FAILED(hr))
        return hr;
    BorrowedKey parentKey(parent);
    return WriteScriptValue(parentKey, valueName, token);
}

NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::WriteScriptValue(CKeyOperations& key,
                                                             const char* valueName, char* token)
{
    char text[kTokenBufferSize];
    HRESULT hr = ReadNextToken(text);
    if (FAILED(hr))
        return hr;
    VARTYPE type = VT_EMPTY;
    if (!LookupValueType(text, &type))
        return Fault(ScriptFaultKind::UnknownType, tokenStart);
    hr = ReadNextToken(text);
    if (FAILED(hr))
        return hr;
    if (listener != nullptr)
        listener->ValueText(type, text, static_cast<size_t>(tokenStart - expandedStart));
    hr = WriteTypedValue(key, valueName, type, text);
    if (FAILED(hr))
        return Fault(ScriptFaultKind::ValueText, tokenStart, hr);
    return ReadNextToken(token);
}

NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::SkipValueAssignment(char* token)
{
    if (token[0] != '=')
        return S_OK;
    HRESULT hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    char discarded[kTokenBufferSize];
    hr = ReadNextToken(discarded);
    if (FAILED(hr))
        return hr;
    return ReadNextToken(token);
}

// Only the walk of the key's block stays in this frame, which every level of nesting repeats;
// the keywords before the key and its removal after the block are handled out of line.
HRESULT CRegScriptParser::UnregisterEntry(char* token, HKEY parent, CRegistryKey& currentKey,
                                          BOOL skipOnly, int depth)
{
    bool removing = true;
    bool keyName = false;
    HRESULT hr = ReadUnregisterKeywords(token, removing, keyName);
    if (FAILED(hr))
        return hr;
    if (!keyName && IsWord(token, "Val"))
        return UnregisterValueEntry(token, parent, removing && !skipOnly);
    if (!NamesOneKey(token))
        return Fault(ScriptFaultKind::BadKeyName, tokenStart);

    const char* const nameStart = tokenStart;
    const LONG opened =
        skipOnly ? ERROR_FILE_NOT_FOUND : currentKey.Open(parent, token, KEY_READ);
    hr = ReadToKeyBlock(token);
    if (FAILED(hr))
        return hr;
    if (IsBlockOpening(token)) {
        // A fault in a skipped block ends the pass as well: the walk stopped inside the block,
        // and read on from there, this walk would take some later "}" for the block's end and
        // remove keys at a level where the script does not name them.
        hr = WalkBlock(token, currentKey.Get(), FALSE, skipOnly || opened != ERROR_SUCCESS,
                       depth + 1);
        if (FAILED(hr))
            return hr;
        hr = ReadNextToken(token);
        if (FAILED(hr))
            return hr;
    }
    // Removal goes bottom-up: the key is considered only now that its block has been walked.
    if (opened == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (opened != ERROR_SUCCESS)
        return Fault(ScriptFaultKind::Registry, nameStart,
                     HresultFromWin32(static_cast<DWORD>(opened)));
    return RemoveWalkedKey(parent, currentKey, nameStart, removing);
}

// ForceRemove and Delete change nothing in this pass and are dropped; NoRemove clears removing.
// Returns with Val or the key name in token. The word behind Delete is always a key name, as the
// registration reads it ("Delete Val", "Delete NoRemove"): read as a keyword here, the two passes
// would walk different entries and the unregistration would leave keys the registration made.
NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::ReadUnregisterKeywords(char* token, bool& removing,
                                                                   bool& keyName)
{
    keyName = IsWord(token, "Delete");
    if (keyName || IsWord(token, "ForceRemove")) {
        const HRESULT hr = ReadNextToken(token);
        if (FAILED(hr) || keyName)
            return hr;
    }
    if (!IsWord(token, "NoRemove"))
        return S_OK;
    removing = false;
    return ReadNextToken(token);
}

// Reads past the key name and steps over the key's assignment unread; returns with the token
// behind them, the block's "{" when the key has one.
NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::ReadToKeyBlock(char* token)
{
    const HRESULT hr = ReadNextToken(token);
    if (FAILED(hr))
        return hr;
    return SkipValueAssignment(token);
}

// Closes the walked key and removes it when it is to go and no sub-key is left below it. Its
// name is read again from where it stands in the text, whole however long it is.
NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::RemoveWalkedKey(HKEY parent, CRegistryKey& key,
                                                            const char* nameStart, bool removing)
{
    const BOOL hasSubKeys = KeyHasSubKeys(key.Get());
    const LONG closed = key.Close();
    if (closed != ERROR_SUCCESS)
        return Fault(ScriptFaultKind::Registry, nameStart,
                     HresultFromWin32(static_cast<DWORD>(closed)));
    if (!removing || hasSubKeys)
        return S_OK;
    char name[kTokenBufferSize];
    const char* nameText = nameStart;
    const HRESULT hr = ReadToken(nameText, name);
    if (FAILED(hr))
        return hr;
    const LONG removed = BorrowedKey(parent).DeleteSubKey(name);
    if (removed != ERROR_SUCCESS)
        return Fault(ScriptFaultKind::Registry, nameStart,
                     HresultFromWin32(static_cast<DWORD>(removed)));
    return S_OK;
}

NUVRA_OUT_OF_LINE HRESULT CRegScriptParser::UnregisterValueEntry(char* token, HKEY parent,
                                                                 bool removing)
{
    char valueName[kValueNameBytes];
    HRESULT hr = ReadValueName(token, valueName);
    if (FAILED(hr))
        return hr;
    if (removing) {
        // The value name is the token before the "=" that ReadValueName stopped at.
        const char* const nameStart = previousTokenStart;
        CRegistryKey parentKey;
        const LONG opened = parentKey.Open(parent, nullptr, KEY_WRITE);
        if (opened != ERROR_SUCCESS)
            return Fault(ScriptFaultKind::Registry, nameStart,
                         HresultFromWin32(static_cast<DWORD>(opened)));
        const LONG removed = parentKey.DeleteValue(valueName);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            return Fault(ScriptFaultKind::Registry, nameStart,
                         HresultFromWin32(static_cast<DWORD>(removed)));
    }
    return SkipValueAssignment(token);
}

bool CRegScriptParser::IsRemovableKeyName(const char* name)
{
    for (const char* protectedName : ProtectedKeyNames) {
        if (lstrcmpiA(name, protectedName) == 0)
            return false;
    }
    return true;
}

BYTE CRegScriptParser::HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<BYTE>(digit - '0');
    if (digit >= 'A' && digit <= 'F')
        return static_cast<BYTE>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f')
        return static_cast<BYTE>(digit - 'a' + 10);
    return 0;
}
