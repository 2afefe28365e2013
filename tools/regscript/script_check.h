// Runs registry scripts against the in-memory registry and says where and why one fails, in
// positions of the text as written.
#pragma once

#include "platform/host/host_registry.h"

#include <string>
#include <utility>
#include <vector>

using ScriptVariables = std::vector<std::pair<std::wstring, std::wstring>>;

// What the resource runner gives every script of the module, for a module at the path given.
ScriptVariables StandardVariables(const std::wstring& modulePath);

struct ScriptRun {
    HRESULT hr = S_OK;
    size_t stopOffset = 0;  // the parser's, see CRegScriptParser::stopOffset
    bool stoppedInExpansion = false;
    std::vector<RegistryChangeEvent> changes;
};

// One run on the registry as it stands, every change recorded.
ScriptRun RunScriptInMemory(const std::string& text, BOOL registering,
                            const ScriptVariables& variables);

// The script with its variables expanded as the interpreter expands them, and for every byte of
// the expansion (and its end) the offset in the text as written that it came from.
struct ExpandedScript {
    std::string text;
    std::vector<size_t> origin;
};
ExpandedScript ExpandAsTheInterpreter(const std::string& text, const ScriptVariables& variables);

struct TextPosition {
    size_t line;
    size_t column;
};
// Lines end at LF (a CR before it belongs to the line end); columns count bytes from 1, a tab
// as one.
TextPosition PositionInText(const std::string& text, size_t offset);

struct ScriptFault {
    HRESULT hr;
    BOOL registering;
    TextPosition position;
    std::string message;
};

// Explains a failed run: where in the text as written it stopped, and what is wrong there.
ScriptFault DescribeFault(const std::string& text, const ScriptVariables& variables,
                          const ScriptRun& run, BOOL registering);

// Registers, then unregisters on a fresh empty registry; true when both succeed, else the first
// fault.
bool CheckScript(const std::string& text, const ScriptVariables& variables, ScriptFault& fault);

// "FILE:LINE:COLUMN: error: message (0x80020009 when registering)".
std::string FormatFault(const std::string& fileName, const ScriptFault& fault);
