// Runs registry scripts through the registrar against the in-memory registry, records what each
// run did, and says where and why one fails, in positions of the text as written. Everything it
// reports comes from the registrar's own run: the changes from the registry's recording, the
// fault and its token from the parser.
#pragma once

#include "platform/host/host_registry.h"
#include "registrar/reg_script_parser.h"
#include "tools/regscript/text_position.h"

#include <string>
#include <utility>
#include <vector>

using ScriptVariables = std::vector<std::pair<std::wstring, std::wstring>>;

// What the resource runner gives every script of the module, for a module at the path given.
ScriptVariables StandardVariables(const std::wstring& modulePath);

// A value text that registration wrote, as the parser read it.
struct WrittenValueText {
    VARTYPE type;
    std::string text;
    size_t tokenOffset;  // into the expanded text
};

struct ScriptRun {
    HRESULT hr = S_OK;
    size_t stopOffset = 0;  // the parser's, see CRegScriptParser::stopOffset
    bool stoppedInExpansion = false;
    ScriptFaultKind faultKind = ScriptFaultKind::None;
    size_t faultTokenOffset = CRegScriptParser::kNoOffset;
    size_t faultPreviousTokenOffset = CRegScriptParser::kNoOffset;
    size_t rootBlockOffset = CRegScriptParser::kNoOffset;
    HRESULT takeBackResult = S_OK;
    std::vector<RegistryChangeEvent> events;  // the recording, with named keys if asked for
    ExpansionMap expansion;
    std::vector<WrittenValueText> valueTexts;
};

// One run on the registry as it stands, everything it did recorded; the keys it named too when
// namedKeys is set.
ScriptRun RunScriptInMemory(const std::string& text, BOOL registering,
                            const ScriptVariables& variables, bool namedKeys = false);

// The text as the interpreter reads it, with its variables expanded (empty when they cannot be).
std::string ExpandedScript(const std::string& text, const ScriptVariables& variables);

struct ScriptFault {
    HRESULT hr;
    BOOL registering;
    TextPosition position;
    std::string message;
};

// Explains a failed run: where in the text as written it stopped, and what is wrong there.
ScriptFault DescribeFault(const std::string& text, const ScriptVariables& variables,
                          const ScriptRun& run, BOOL registering);

// Text that registration accepts but that almost surely is not what its author meant.
struct ScriptWarning {
    TextPosition position;
    std::string message;
};
std::vector<ScriptWarning> FindWarnings(const std::string& text, const ScriptRun& registration);

// Registers, then unregisters on a fresh empty registry; true when both succeed, else the first
// fault. The registration's warnings go to warnings.
bool CheckScript(const std::string& text, const ScriptVariables& variables, ScriptFault& fault,
                 std::vector<ScriptWarning>* warnings = nullptr);

// "FILE:LINE:COLUMN: error: message (0x80020009 when registering)".
std::string FormatFault(const std::string& fileName, const ScriptFault& fault);
// "FILE:LINE:COLUMN: warning: message".
std::string FormatWarning(const std::string& fileName, const ScriptWarning& warning);
