// A reading of a registry script's structure that touches no registry: its tokens with the role
// each plays, the keys and values it names at each path, and the first fault of its text. It
// follows the interpreter's walk token for token in either mode, so that a tool can say what a
// fault is and a fuzzer can tell which paths a script names.
#pragma once

#include "platform/windows_api.h"

#include <string>
#include <vector>

enum class TokenRole {
    RootName, BlockOpening, BlockClosing, Modifier, KeyName, ValueWord, ValueName, Assignment,
    TypeLetter, ValueText,
};

enum class TextFault {
    None,
    UnreadableToken,    // an unclosed quote, a token past the buffer, or the text's end
    UnknownRoot,
    NoRootBlock,
    BadKeyName,         // empty, or holding a backslash
    LongValueName,
    NoAssignment,       // a value name without "="
    UnknownType,
    BlockBehindValue,
    BlockBehindDelete,
    TooDeep,
};

struct ModelToken {
    size_t start;  // byte offsets into the expanded text
    size_t end;
    std::string text;
    TokenRole role;
    char valueType;  // the type letter, for a ValueText token
};

struct NamedEntry {
    bool isValue;
    std::string keyPath;  // "HKCU\A\B": the key, or the key holding the value
    std::string valueName;
    bool noRemove;
    bool treeRemoval;  // a ForceRemove or Delete target, removed with its tree when registering
    int rootBlock;     // index of the root block that names it
};

struct ScriptModel {
    std::vector<ModelToken> tokens;
    std::vector<NamedEntry> entries;
    std::vector<size_t> rootBlockEnds;  // offset behind each root block's "}"
    TextFault fault = TextFault::None;
    size_t faultOffset = 0;  // the start of the token at fault, or where reading failed
    size_t faultToken = 0;   // index into tokens when the fault is a token's, else tokens.size()
};

ScriptModel ReadScriptModel(const std::string& expandedText, BOOL registering);
