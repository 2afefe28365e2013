// The text that variable expansion builds, and the expansion pass itself.
#pragma once

#include "platform/windows_api.h"

class CRegScriptParser;

// Task-allocator text that doubles as it fills; always NUL-terminated while it holds a block.
class ScriptOutputBuffer {
public:
    // Room for twice the input, or 1000 bytes for a small input; IsReady tells whether it came.
    explicit ScriptOutputBuffer(INT32 inputBytes);
    ScriptOutputBuffer(const ScriptOutputBuffer&) = delete;
    ScriptOutputBuffer& operator=(const ScriptOutputBuffer&) = delete;
    ~ScriptOutputBuffer();

    bool IsReady() const { return data != nullptr; }
    bool AppendText(const char* text, INT32 bytes);
    bool AppendCharacter(const char* position);
    bool AppendWideText(const wchar_t* text);
    // Hands the text to the caller, who frees it with CoTaskMemFree.
    char* Detach();

    INT32 length = 0;
    INT32 capacity = 0;
    char* data = nullptr;
};

// Copies text with every %NAME% replaced by the value of the parser's registrar and %% by %.
HRESULT ExpandVariables(CRegScriptParser& parser, const char* text, char** expanded);
