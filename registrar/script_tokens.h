// The token reader of the registry-script language and the language's fixed word tables.
#pragma once

#include "platform/windows_api.h"

// One token of at most kTokenBufferSize - 2 bytes of text, NUL-terminated.
constexpr int kTokenBufferSize = 4096;

struct RootKeyRow {
    const char* name;
    HKEY key;
};

struct ValueTypeRow {
    const char* letter;
    VARTYPE typeCode;
};

constexpr int kRootKeyCount = 14;
constexpr int kValueTypeCount = 4;
constexpr int kProtectedKeyCount = 12;

extern const RootKeyRow RootKeyTable[kRootKeyCount];
extern const ValueTypeRow ValueTypeTable[kValueTypeCount];
extern const char* const ProtectedKeyNames[kProtectedKeyCount];

bool IsBlank(char c);
void SkipBlanks(const char*& current);
bool IsClosingQuote(const char* current);

// Reads the next token into a kTokenBufferSize-byte buffer and leaves current just behind it.
HRESULT ReadToken(const char*& current, char* token);

// A word of the language matches the whole token without regard to case.
bool IsWord(const char* token, const char* word);

// True when some character of the text (not a trail byte) is a backslash.
bool HoldsBackslash(const char* text);
// True when the name reaches exactly one level below its parent. An empty name would reach the
// parent itself, and a backslash a key further down.
bool NamesOneKey(const char* name);

HKEY LookupRootKey(const char* name);
bool LookupValueType(const char* letter, VARTYPE* typeCode);
