#include "tools/regscript/script_check.h"

#include "module/text_conversion.h"
#include "registrar/reg_object.h"
#include "registrar/reg_script_parser.h"
#include "registrar/script_tokens.h"
#include "tools/regscript/script_model.h"

#include <cstdio>

namespace {

constexpr size_t kLongestVariableName = 31;

void AddAll(CRegObject& registrar, const ScriptVariables& variables)
{
    for (const auto& variable : variables)
        registrar.AddVariable(variable.first.c_str(), variable.second.c_str());
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string Quoted(const std::string& text)
{
    constexpr size_t kShown = 60;
    return "'" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "'";
}

const ModelToken* TokenEndingAt(const ScriptModel& model, size_t offset)
{
    const ModelToken* found = nullptr;
    for (const ModelToken& token : model.tokens) {
        if (token.end == offset)
            found = &token;
    }
    return found;
}

const ModelToken* TokenBefore(const ScriptModel& model, size_t index)
{
    return index == 0 || index > model.tokens.size() ? nullptr : &model.tokens[index - 1];
}

std::string DescribeTextFault(const ScriptModel& model, const std::string& expanded)
{
    const ModelToken* at =
        model.faultToken < model.tokens.size() ? &model.tokens[model.faultToken] : nullptr;
    const ModelToken* before = TokenBefore(model, model.faultToken);
    const std::string word = at == nullptr ? "" : at->text;
    switch (model.fault) {
    case TextFault::UnreadableToken:
        if (model.faultOffset >= expanded.size())
            return model.rootBlockEnds.empty() && model.tokens.empty()
                       ? "the script holds nothing but blanks"
                       : "the script ends inside a block: a '}' is missing";
        if (expanded[model.faultOffset] == '\'')
            return "quoted text is not closed: a ' is missing";
        return "a token is longer than " + std::to_string(kTokenBufferSize - 2) + " bytes";
    case TextFault::UnknownRoot:
        if (word.compare(0, 3, "\xEF\xBB\xBF") == 0)
            return "the script starts with a UTF-8 byte-order mark, which the interpreter reads "
                   "as part of the root key: save it without one";
        return (model.rootBlockEnds.empty() ? "expected a root key such as HKCR or HKLM, found "
                                            : "text after the last root block: expected a root "
                                              "key, found ") +
               Quoted(word);
    case TextFault::NoRootBlock:
        return "expected '{' after the root key " + Quoted(before == nullptr ? "" : before->text) +
               ", found " + Quoted(word);
    case TextFault::BadKeyName:
        if (word.empty())
            return "empty key name";
        return "key name " + Quoted(word) + " holds a backslash: name one key a level";
    case TextFault::LongValueName:
        return "value name of " + std::to_string(word.size()) + " bytes: at most " +
               std::to_string(kValueNameBytes - 1) + " are allowed";
    case TextFault::NoAssignment:
        return "expected '=' after the value name " +
               Quoted(before == nullptr ? "" : before->text) + ", found " + Quoted(word);
    case TextFault::UnknownType:
        return "unknown value type " + Quoted(word) + ": use s, m, d or b";
    case TextFault::BlockBehindValue:
        return "a block behind a value: a value holds no keys";
    case TextFault::BlockBehindDelete:
        return "a block behind a Delete entry: the deleted key is not created, so its block "
               "has no key to fill";
    case TextFault::TooDeep:
        return "blocks nest deeper than " + std::to_string(kDeepestBlock) + " levels";
    case TextFault::None:
        break;
    }
    return "the script is malformed here";
}

std::string DescribeValueFault(HRESULT hr, const ModelToken& token)
{
    if (hr == DISP_E_TYPEMISMATCH)
        return Quoted(token.text) + " is not a decimal number for a d value";
    if (hr == DISP_E_OVERFLOW)
        return Quoted(token.text) + " does not fit a d value (0 to 4294967295)";
    if (hr == E_FAIL && (token.valueType == 'b' || token.valueType == 'B'))
        return "binary value " + Quoted(token.text) + " has an odd number of hex digits";
    if (hr == E_OUTOFMEMORY)
        return "out of memory for the value " + Quoted(token.text);
    return "the value " + Quoted(token.text) + " could not be written";
}

// A fault met while expanding %NAME% references; offset is where the parser stopped, just
// behind the opening '%'.
std::string DescribeExpansionFault(HRESULT hr, const std::string& text, size_t offset)
{
    const size_t closing = text.find('%', offset);
    if (closing == std::string::npos)
        return "a '%' opens a variable that no '%' closes (write %% for a percent sign)";
    const std::string name = text.substr(offset, closing - offset);
    if (hr == E_FAIL && name.size() > kLongestVariableName)
        return "variable name " + Quoted(name) + " is longer than " +
               std::to_string(kLongestVariableName) + " characters";
    return "variable %" + name +
           "% is not defined (the module gives APPID, Module and Module_Raw; add others with "
           "--var NAME=VALUE)";
}

}  // namespace

ScriptVariables StandardVariables(const std::wstring& modulePath)
{
    std::wstring escaped;
    for (wchar_t c : modulePath) {
        escaped += c;
        if (c == L'\'')
            escaped += L'\'';
    }
    return {{L"APPID", L""}, {L"Module", escaped}, {L"Module_Raw", escaped}};
}

ScriptRun RunScriptInMemory(const std::string& text, BOOL registering,
                            const ScriptVariables& variables)
{
    ScriptRun run;
    ObserveHostRegistry([&](const RegistryChangeEvent& event) { run.changes.push_back(event); });
    CRegObject registrar;
    AddAll(registrar, variables);
    CRegScriptParser parser(&registrar);
    run.hr = parser.RunScript(text.c_str(), registering);
    run.stopOffset = parser.stopOffset;
    run.stoppedInExpansion = parser.stoppedInExpansion != 0;
    ObserveHostRegistry(nullptr);
    return run;
}

ExpandedScript ExpandAsTheInterpreter(const std::string& text, const ScriptVariables& variables)
{
    CRegObject registrar;
    AddAll(registrar, variables);
    ExpandedScript expanded;
    auto append = [&](const char* bytes, size_t count, size_t from) {
        expanded.text.append(bytes, count);
        expanded.origin.insert(expanded.origin.end(), count, from);
    };
    const char* begin = text.c_str();
    for (const char* c = begin; *c != '\0'; c = CharNextA(c)) {
        const auto at = static_cast<size_t>(c - begin);
        if (*c != '%') {
            append(c, static_cast<size_t>(CharNextA(c) - c), at);
            continue;
        }
        c = CharNextA(c);
        if (*c == '%') {
            append(c, 1, at);
            continue;
        }
        const char* closing = c;
        while (*closing != '\0' && *closing != '%')
            closing = CharNextA(closing);
        if (*closing == '\0')
            break;
        const std::string name(c, closing);
        const wchar_t* value = registrar.replacements.FindValue(name.c_str());
        if (value == nullptr)
            break;
        ConversionBufferList buffers;
        const char* ansi = ConvertToAnsi(value, buffers);
        if (ansi != nullptr)
            append(ansi, std::strlen(ansi), at);
        c = closing;
    }
    expanded.origin.push_back(text.size());
    return expanded;
}

TextPosition PositionInText(const std::string& text, size_t offset)
{
    TextPosition position{1, 1};
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            ++position.column;
        }
    }
    return position;
}

ScriptFault DescribeFault(const std::string& text, const ScriptVariables& variables,
                          const ScriptRun& run, BOOL registering)
{
    ScriptFault fault{run.hr, registering, {1, 1}, ""};
    if (run.stoppedInExpansion) {
        // Behind the '%' that opens the reference: report the '%' itself.
        const size_t opening = run.stopOffset == 0 ? 0 : run.stopOffset - 1;
        fault.position = PositionInText(text, opening);
        fault.message = DescribeExpansionFault(run.hr, text, run.stopOffset);
        return fault;
    }
    const ExpandedScript expanded = ExpandAsTheInterpreter(text, variables);
    const ScriptModel model = ReadScriptModel(expanded.text, registering);
    auto place = [&](size_t expandedOffset) {
        const size_t clamped = std::min(expandedOffset, expanded.origin.size() - 1);
        fault.position = PositionInText(text, expanded.origin[clamped]);
    };

    const bool modelFaultHere =
        model.fault != TextFault::None &&
        (model.fault == TextFault::UnreadableToken
             ? model.faultOffset <= run.stopOffset
             : model.tokens[model.faultToken].end == run.stopOffset);
    if (run.hr == DISP_E_EXCEPTION && modelFaultHere) {
        place(model.faultOffset);
        fault.message = DescribeTextFault(model, expanded.text);
        return fault;
    }
    const ModelToken* token = TokenEndingAt(model, run.stopOffset);
    if (token == nullptr) {
        place(run.stopOffset);
        fault.message = "the interpreter stopped here";
        return fault;
    }
    place(token->start);
    if (token->role == TokenRole::ValueText) {
        fault.message = DescribeValueFault(run.hr, *token);
    } else if (HRESULT_FACILITY(run.hr) == FACILITY_WIN32) {
        fault.message = "the registry refused the key " + Quoted(token->text) + " (error " +
                        std::to_string(HRESULT_CODE(run.hr)) + ")";
    } else {
        fault.message = "the interpreter stopped at " + Quoted(token->text);
    }
    return fault;
}

bool CheckScript(const std::string& text, const ScriptVariables& variables, ScriptFault& fault)
{
    for (BOOL registering : {TRUE, FALSE}) {
        ResetHostRegistry();
        const ScriptRun run = RunScriptInMemory(text, registering, variables);
        if (FAILED(run.hr)) {
            fault = DescribeFault(text, variables, run, registering);
            ResetHostRegistry();
            return false;
        }
    }
    ResetHostRegistry();
    return true;
}

std::string FormatFault(const std::string& fileName, const ScriptFault& fault)
{
    return fileName + ":" + std::to_string(fault.position.line) + ":" +
           std::to_string(fault.position.column) + ": error: " + fault.message + " (" +
           Hex(fault.hr) + (fault.registering ? " when registering)" : " when unregistering)");
}
