/*
 * Splits registry-script text into tokens and maps words to root keys and value types. ReadToken
 * skips blanks and picks the quoted or plain reader by the first character; both copy through
 * CopyCharacter and advance the caller's cursor by reference. The lookups compare the whole token
 * with one table row after another, and no state is kept between calls.
 */
#include "registrar/script_tokens.h"

#include <cstring>

// The rows must match kRootKeyCount: with fewer, the rest would be zeroed and LookupRootKey would
// compare against a null name.
const RootKeyRow RootKeyTable[kRootKeyCount] = {
    {"HKCR", HKEY_CLASSES_ROOT},
    {"HKCU", HKEY_CURRENT_USER},
    {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKU", HKEY_USERS},
    {"HKPD", HKEY_PERFORMANCE_DATA},
    {"HKDD", HKEY_DYN_DATA},
    {"HKCC", HKEY_CURRENT_CONFIG},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

// S and M share VT_BSTR; only the VT_BYREF bit tells them apart.
const ValueTypeRow ValueTypeTable[kValueTypeCount] = {
    {"S", VT_BSTR},
    {"M", VT_BSTR | VT_BYREF},
    {"D", VT_UI4},
    {"B", VT_UI1},
};

const char* const ProtectedKeyNames[kProtectedKeyCount] = {
    "AppID", "CLSID", "Component Categories", "FileType", "Interface", "Hardware",
    "Mime",  "SAM",   "SECURITY",             "SYSTEM",   "Software",  "TypeLib",
};

bool IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

void SkipBlanks(const char*& current)
{
    while (IsBlank(*current))
        current = CharNextA(current);
}

// An apostrophe followed by another is a doubled one and does not close the string.
bool IsClosingQuote(const char* current)
{
    return current[0] == '\'' && CharNextA(current)[0] != '\'';
}

namespace {

// Appends the character at current (one byte, or a lead byte with its trail byte) and steps
// past it; refuses when the token would no longer leave room for its terminating NUL.
bool CopyCharacter(const char*& current, char* token, int& written)
{
    const int size = static_cast<int>(CharNextA(current) - current);
    // A single byte is accepted at written 4093 and refused at 4094, so the text ends at 4094
    // bytes at most.
    if (written + size + 1 >= kTokenBufferSize)
        return false;
    std::memcpy(token + written, current, static_cast<size_t>(size));
    written += size;
    current += size;
    return true;
}

// Reads 'it''s' as it's and '' as an empty token. Blanks and line breaks inside the quotes are
// kept, and text that ends before the closing quote is an error.
HRESULT ReadQuotedToken(const char*& current, char* token)
{
    int written = 0;
    current = CharNextA(current);
    while (*current != '\0') {
        if (IsClosingQuote(current))
            break;
        if (*current == '\'')
            current = CharNextA(current);  // the first of a doubled quote
        if (!CopyCharacter(current, token, written))
            return DISP_E_EXCEPTION;
    }
    if (*current == '\0')
        return DISP_E_EXCEPTION;
    token[written] = '\0';
    current = CharNextA(current);
    return S_OK;
}

// Stops at a blank or the end of the text, leaving the cursor on it. Only a leading apostrophe
// starts quoting, so ab'c is read whole.
HRESULT ReadPlainToken(const char*& current, char* token)
{
    int written = 0;
    while (!IsBlank(*current)) {
        if (!CopyCharacter(current, token, written))
            return DISP_E_EXCEPTION;
        if (*current == '\0')
            break;
    }
    token[written] = '\0';
    return S_OK;
}

}  // namespace

HRESULT ReadToken(const char*& current, char* token)
{
    SkipBlanks(current);
    if (*current == '\0')
        return DISP_E_EXCEPTION;
    if (*current == '\'')
        return ReadQuotedToken(current, token);
    return ReadPlainToken(current, token);
}

bool IsWord(const char* token, const char* word)
{
    return lstrcmpiA(token, word) == 0;
}

bool HoldsBackslash(const char* text)
{
    for (const char* c = text; *c != '\0'; c = CharNextA(c)) {
        if (*c == '\\')
            return true;
    }
    return false;
}

bool NamesOneKey(const char* name)
{
    return name[0] != '\0' && !HoldsBackslash(name);
}

HKEY LookupRootKey(const char* name)
{
    for (const RootKeyRow& row : RootKeyTable) {
        if (IsWord(name, row.name))
            return row.key;
    }
    return nullptr;
}

// Leaves typeCode untouched when no row matches.
bool LookupValueType(const char* letter, VARTYPE* typeCode)
{
    for (const ValueTypeRow& row : ValueTypeTable) {
        if (IsWord(letter, row.letter)) {
            *typeCode = row.typeCode;
            return true;
        }
    }
    return false;
}
