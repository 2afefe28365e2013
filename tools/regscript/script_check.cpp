/*
 * Replays a script on the host registry and turns what the parser left behind into messages with a
 * line and a column. CheckScript drives it: it resets the registry, has RunScriptInMemory make a
 * run, takes warnings from the registering run and hands a failed run to DescribeFault. A run
 * carries offsets but not the expanded text, so DescribeFault expands the script again and must
 * get the same variables. Offsets from a stop during expansion count in the source text; the
 * others count in the expanded text and go through the run's ExpansionMap first.
 */
#include "tools/regscript/script_check.h"

#include "platform/host/registry_recording.h"
#include "registrar/reg_object.h"
#include "registrar/script_output_buffer.h"
#include "registrar/script_tokens.h"

#include <cstdio>

namespace {

// Feeds only the message in DescribeExpansionFault. The parser finds the long name itself, so this
// number has to follow the limit the parser applies.
constexpr size_t kLongestVariableName = 31;

void AddAll(CRegObject& registrar, const ScriptVariables& variables)
{
    for (const auto& variable : variables)
        registrar.AddVariable(variable.first.c_str(), variable.second.c_str());
}

std::string Hex(HRESULT hr)
{
    // "0x", eight digits and the terminator take 11 bytes, so 16 hold any value. The cast gives %X
    // the unsigned type it expects.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Keeps messages short: 60 bytes are shown whole, 61 become the first 60 and three dots. The
// length counts bytes, not characters.
std::string Quoted(const std::string& text)
{
    constexpr size_t kShown = 60;
    return "'" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "'";
}

// Hears what the parser reads during one run.
class RunListener : public ScriptRunListener {
public:
    // Keeps a reference, so the run must outlive the listener.
    explicit RunListener(ScriptRun& run) : run(run) {}

    void Expanded(size_t sourceOffset, size_t sourceBytes, size_t expandedOffset,
                  size_t expandedBytes) override
    {
        // ExpansionMap does a binary search, so references have to arrive with rising expanded
        // offsets; they are passed on in the order the parser reports them.
        run.expansion.Add(sourceOffset, sourceBytes, expandedOffset, expandedBytes);
    }

    void ValueText(VARTYPE type, const char* text, size_t tokenOffset) override
    {
        // The text is copied into a std::string, so the run does not depend on the parser's buffer
        // afterwards.
        run.valueTexts.push_back({type, text, tokenOffset});
    }

private:
    ScriptRun& run;
};

// The token that starts at an offset of the expanded text, read as the parser reads it.
std::string TokenAt(const std::string& expanded, size_t offset)
{
    if (offset >= expanded.size())
        return "";
    const char* current = expanded.c_str() + offset;
    char token[kTokenBufferSize];
    // ReadToken may have moved current before it failed, so the text is taken from the offset
    // again. Up to 61 bytes, one more than Quoted shows, make a cut text end in dots.
    if (FAILED(ReadToken(current, token)))
        return std::string(expanded.c_str() + offset, std::min<size_t>(expanded.size() - offset, 61));
    return token;
}

// Here word is the token at fault and before the token ahead of it; either is empty when the run
// has none. The fault kind picks the sentence, and run.hr tells the cases of a refused value text
// apart.
std::string DescribeTextFault(const ScriptRun& run, const std::string& word,
                              const std::string& before)
{
    switch (run.faultKind) {
    case ScriptFaultKind::EndOfText:
        return run.faultPreviousTokenOffset == CRegScriptParser::kNoOffset
                   ? "the script holds nothing but blanks"
                   : "the script ends inside a block: a '}' is missing";
    case ScriptFaultKind::UnclosedQuote:
        return "quoted text is not closed: a ' is missing";
    case ScriptFaultKind::LongToken:
        return "a token is longer than " + std::to_string(kTokenBufferSize - 2) + " bytes";
    case ScriptFaultKind::UnknownRoot:
        // Tested before the general message, where the mark would be invisible in front of a root
        // key that looks right. A word shorter than three bytes simply compares unequal.
        if (word.compare(0, 3, "\xEF\xBB\xBF") == 0)
            return "the script starts with a UTF-8 byte-order mark, which the interpreter reads "
                   "as part of the root key: save it without one";
        return (run.faultPreviousTokenOffset == CRegScriptParser::kNoOffset
                    ? "expected a root key such as HKCR or HKLM, found "
                    : "text after the last root block: expected a root key, found ") +
               Quoted(word);
    case ScriptFaultKind::NoRootBlock:
        return "expected '{' after the root key " + Quoted(before) + ", found " + Quoted(word);
    case ScriptFaultKind::BadKeyName:
        if (word.empty())
            return "empty key name";
        return "key name " + Quoted(word) + " holds a backslash: name one key a level";
    case ScriptFaultKind::LongValueName:
        return "value name of " + std::to_string(word.size()) + " bytes: at most " +
               std::to_string(kValueNameBytes - 1) + " are allowed";
    case ScriptFaultKind::NoAssignment:
        return "expected '=' after the value name " + Quoted(before) + ", found " + Quoted(word);
    case ScriptFaultKind::UnknownType:
        return "unknown value type " + Quoted(word) + ": use s, m, d or b";
    case ScriptFaultKind::BlockBehindValue:
        return "a block behind a value: a value holds no keys";
    case ScriptFaultKind::BlockBehindDelete:
        return "a block behind a Delete entry: the deleted key is not created, so its block "
               "has no key to fill";
    case ScriptFaultKind::TooDeep:
        return "blocks nest deeper than " + std::to_string(kDeepestBlock) + " levels";
    case ScriptFaultKind::ValueText:
        if (run.hr == DISP_E_TYPEMISMATCH)
            return Quoted(word) + " is not a number for a d value";
        if (run.hr == DISP_E_OVERFLOW)
            return Quoted(word) + " does not fit a d value (0 to 4294967295)";
        // The token before a value text is its type letter, so before tells a binary value from
        // the other types that may fail with E_FAIL.
        if (run.hr == E_FAIL && IsWord(before.c_str(), "b"))
            return "binary value " + Quoted(word) + " has an odd number of hex digits";
        if (run.hr == E_OUTOFMEMORY)
            return "out of memory for the value " + Quoted(word);
        return "the value " + Quoted(word) + " could not be written";
    case ScriptFaultKind::Registry:
        // HRESULT_CODE keeps the low 16 bits, which hold the Win32 code: 0x80070005 is shown as
        // error 5.
        return "the registry refused the key " + Quoted(word) + " (error " +
               std::to_string(HRESULT_CODE(run.hr)) + ")";
    default:
        return "the interpreter stopped here";
    }
}

// A fault met while expanding %NAME% references; stopOffset is just behind the opening '%'.
std::string DescribeExpansionFault(const ScriptRun& run, const std::string& text)
{
    // Both offsets count in the source text. For "%FOO%" at the start, stopOffset is 1 and closing
    // is 4, so the name is the 3 bytes "FOO". Without a closing '%' the name stays empty.
    const size_t closing = text.find('%', run.stopOffset);
    const std::string name = closing == std::string::npos
                                 ? ""
                                 : text.substr(run.stopOffset, closing - run.stopOffset);
    switch (run.faultKind) {
    case ScriptFaultKind::UnclosedVariable:
        return "a '%' opens a variable that no '%' closes (write %% for a percent sign)";
    case ScriptFaultKind::LongVariableName:
        return "variable name " + Quoted(name) + " is longer than " +
               std::to_string(kLongestVariableName) + " characters";
    case ScriptFaultKind::UndefinedVariable:
        return "variable %" + name +
               "% is not defined (the module gives APPID, Module and Module_Raw; add others "
               "with --var NAME=VALUE)";
    default:
        return "the variables could not be expanded here";
    }
}

bool IsHexDigit(char c)
{
    // The ranges accept any char value, while isxdigit would need a cast for bytes that are
    // negative as char.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

ScriptVariables StandardVariables(const std::wstring& modulePath)
{
    std::wstring escaped;
    // A single quote delimits quoted text in a script, so one inside the path is doubled:
    // C:\it's\a.dll becomes C:\it''s\a.dll.
    for (wchar_t c : modulePath) {
        escaped += c;
        if (c == L'\'')
            escaped += L'\'';
    }
    return {{L"APPID", L""}, {L"Module", escaped}, {L"Module_Raw", escaped}};
}

// Does not reset the registry, so the caller decides what the run finds there. A failure is
// returned in run.hr with the parser's offsets beside it; the recorded events and value texts are
// kept in that case too.
ScriptRun RunScriptInMemory(const std::string& text, BOOL registering,
                            const ScriptVariables& variables, bool namedKeys)
{
    ScriptRun run;
    RunListener listener(run);
    RegistryRecording recording(namedKeys);
    CRegObject registrar;
    AddAll(registrar, variables);
    CRegScriptParser parser(&registrar);
    // Set before RunScript, since the listener fills run.expansion and run.valueTexts while the
    // script is read.
    parser.listener = &listener;
    run.hr = parser.RunScript(text.c_str(), registering);
    recording.Stop();
    run.stopOffset = parser.stopOffset;
    run.stoppedInExpansion = parser.stoppedInExpansion;
    run.faultKind = parser.faultKind;
    run.faultTokenOffset = parser.faultTokenOffset;
    run.faultPreviousTokenOffset = parser.faultPreviousTokenOffset;
    run.rootBlockOffset = parser.rootBlockOffset;
    run.takeBackResult = parser.takeBackResult;
    run.events = recording.TakeEvents();
    return run;
}

std::string ExpandedScript(const std::string& text, const ScriptVariables& variables)
{
    CRegObject registrar;
    AddAll(registrar, variables);
    CRegScriptParser parser(&registrar);
    char* expanded = nullptr;
    if (FAILED(ExpandVariables(parser, text.c_str(), &expanded)))
        return "";
    // The expanded text is a COM task allocation that this function owns, so it is copied before
    // it is freed.
    const std::string copy = expanded;
    CoTaskMemFree(expanded);
    return copy;
}

ScriptFault DescribeFault(const std::string& text, const ScriptVariables& variables,
                          const ScriptRun& run, BOOL registering)
{
    ScriptFault fault{run.hr, registering, {1, 1}, ""};
    const LineIndex lines(text);
    // This comes first because stopOffset counts in the source text here and must not be mapped;
    // there is also no complete expansion to look tokens up in.
    if (run.stoppedInExpansion) {
        // Behind the '%' that opens the reference: report the '%' itself.
        fault.position = lines.PositionOf(run.stopOffset == 0 ? 0 : run.stopOffset - 1);
        fault.message = DescribeExpansionFault(run, text);
        return fault;
    }
    const std::string expanded = ExpandedScript(text, variables);
    // With no token to quote, the place where the parser stopped is used, mapped back from the
    // expanded text.
    if (run.faultTokenOffset == CRegScriptParser::kNoOffset) {
        fault.position = lines.PositionOf(run.expansion.SourceOffset(run.stopOffset));
        fault.message = DescribeTextFault(run, "", "");
        return fault;
    }
    fault.position = lines.PositionOf(run.expansion.SourceOffset(run.faultTokenOffset));
    // The first token of a script has none before it, and kNoOffset must not be taken for a real
    // offset.
    const std::string before = run.faultPreviousTokenOffset == CRegScriptParser::kNoOffset
                                   ? ""
                                   : TokenAt(expanded, run.faultPreviousTokenOffset);
    fault.message = DescribeTextFault(run, TokenAt(expanded, run.faultTokenOffset), before);
    return fault;
}

// Needs the registering run, whose value texts it checks. If that run failed, the values read
// before the fault are still examined.
std::vector<ScriptWarning> FindWarnings(const std::string& text, const ScriptRun& registration)
{
    std::vector<ScriptWarning> warnings;
    const LineIndex lines(text);
    for (const WrittenValueText& value : registration.valueTexts) {
        if (value.type != VT_UI1)
            continue;
        for (char c : value.text) {
            if (IsHexDigit(c))
                continue;
            // Points at the start of the value's token, not at the bad character. For the text
            // 0G1F the message names G.
            const TextPosition position =
                lines.PositionOf(registration.expansion.SourceOffset(value.tokenOffset));
            warnings.push_back({position, "binary value " + Quoted(value.text) + " holds '" +
                                              std::string(1, c) +
                                              "', which is no hex digit: the registrar reads "
                                              "it as 0"});
            // One warning a value is enough, however many bad characters it holds.
            break;
        }
    }
    return warnings;
}

bool CheckScript(const std::string& text, const ScriptVariables& variables, ScriptFault& fault,
                 std::vector<ScriptWarning>* warnings)
{
    // Each pass starts from an emptied registry, so unregistering cannot lean on keys that
    // registering made. The first failure ends the loop, and fault is written only then.
    for (BOOL registering : {TRUE, FALSE}) {
        ResetHostRegistry();
        const ScriptRun run = RunScriptInMemory(text, registering, variables);
        // Done before the failure test, so a script that fails to register still yields its
        // warnings. The unregistering pass must not overwrite them.
        if (registering && warnings != nullptr)
            *warnings = FindWarnings(text, run);
        if (FAILED(run.hr)) {
            fault = DescribeFault(text, variables, run, registering);
            // The host registry is shared state, so both ways out empty it and leave none of the
            // script's keys for the next user.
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

// Names no HRESULT and no pass, since warnings come from the registering run alone.
std::string FormatWarning(const std::string& fileName, const ScriptWarning& warning)
{
    return fileName + ":" + std::to_string(warning.position.line) + ":" +
           std::to_string(warning.position.column) + ": warning: " + warning.message;
}
