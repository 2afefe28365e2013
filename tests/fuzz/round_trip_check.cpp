// The fuzzer's invariants, checked against the recording of the registrar's own runs: which keys
// each run named, and what it created, wrote and removed. What one mode names is held against
// what the other did, so a walk that falls out of step with the text shows.
#include "tests/fuzz/round_trip_check.h"

#include "common/registry_walk.h"
#include "registrar/registry_key.h"
#include "registrar/script_tokens.h"
#include "tools/regscript/script_check.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace {

// Keys and values that the seeds do not name there, at the places where a walk out of step
// would reach them: beside and below the keys of the module's script and of the test scripts,
// and under the names of deeper keys one or two levels up.
const char* const kPreloadedKeys[] = {
    "HKCR\\ProgID", "HKCR\\InprocServer32", "HKCR\\TypeLib", "HKCR\\CurVer",
    "HKCR\\CLSID\\ProgID", "HKCR\\CLSID\\InprocServer32", "HKCU\\Alpha", "HKCU\\Keep",
    "HKCU\\Beta", "HKCU\\N1", "HKCU\\Fuzz\\Name", "HKCU\\NuvraTestUnreg\\B",
    "HKCU\\NuvraTestUnreg\\C", "HKCU\\Old",
    "HKCR\\Gone", "HKCR\\Level\\Gone", "HKCR\\CLSID\\{00000000-0000-0000-0000-000000000001}",
    "HKCR\\CLSID\\Gone", "HKCR\\Nuvra.Sibling\\CLSID", "HKCR\\Nuvra.QelAutoUpdate\\Foreign",
    "HKCU\\Gone", "HKCU\\Level\\Gone", "HKCU\\Level\\Sibling", "HKCU\\Fuzz\\Gone",
    "HKCU\\Fuzz\\Alpha\\Foreign", "HKCU\\Software\\Gone", "HKLM\\Software\\Classes\\Gone",
    "HKLM\\Gone",
};

struct PreloadedValue {
    const char* key;
    const char* name;
};
const PreloadedValue kPreloadedValues[] = {
    {"HKCR\\CLSID", "Gone"}, {"HKCR\\Level", ""}, {"HKCU\\Level", "Gone"},
    {"HKCU\\Fuzz", "Gone"}, {"HKCU", "Gone"}, {"HKCR\\Nuvra.QelAutoUpdate", "Gone"},
};

const char* const kRootNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKPD", "HKCC", "HKDD"};

HKEY RootOf(const std::string& path, std::string& rest)
{
    const size_t slash = path.find('\\');
    rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    return LookupRootKey(path.substr(0, slash).c_str());
}

HostRegistrySnapshot MakePreload()
{
    ResetHostRegistry();
    for (const char* path : kPreloadedKeys) {
        std::string rest;
        CRegistryKey().Create(RootOf(path, rest), rest.c_str(), nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, nullptr);
    }
    for (const PreloadedValue& value : kPreloadedValues) {
        std::string rest;
        CRegistryKey key;
        key.Create(RootOf(value.key, rest), rest.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                   nullptr);
        key.WriteString(value.name, "seed", REG_SZ);
    }
    return SnapshotHostRegistry();
}

// Every key below the roots, each as ROOT\path.
struct KeyList {
    std::vector<std::string> keys;
    void Key(const std::string& path)
    {
        if (path.find('\\') != std::string::npos)
            keys.push_back(path);  // a root itself is no key a script made
    }
    void Value(const std::string&, const RegistryValue&) {}
    // The preload limits no key's rights, so a key missing from the list is a fault of the
    // in-memory registry, and every check built on the list would be weaker for it.
    [[noreturn]] void Unreadable(const std::string& path, LONG error) { Stop(path, error); }
    [[noreturn]] void Unlisted(const std::string& path, RegistryList, LONG error)
    {
        Stop(path, error);
    }
    [[noreturn]] static void Stop(const std::string& path, LONG error)
    {
        std::fprintf(stderr, "the preloaded registry cannot be walked at %s: error %ld\n",
                     path.c_str(), static_cast<long>(error));
        std::abort();
    }
};

std::vector<std::string> AllKeys()
{
    KeyList list;
    for (const char* root : kRootNames)
        WalkKeyTree(LookupRootKey(root), root, list);
    return list.keys;
}

// The preloaded registry is made once and put back from its snapshot for every input.
struct Preloaded {
    HostRegistrySnapshot snapshot;
    std::set<std::string> keys;  // folded
};

const Preloaded& ThePreload()
{
    static const Preloaded preloaded = [] {
        Preloaded made{MakePreload(), {}};
        for (const std::string& key : AllKeys())
            made.keys.insert(FoldHostName(key));
        return made;
    }();
    return preloaded;
}

void Preload()
{
    RestoreHostRegistry(ThePreload().snapshot);
}

bool HasSubKeys(const std::string& path)
{
    std::string rest;
    CRegistryKey key;
    if (key.Open(RootOf(path, rest), rest.c_str(), KEY_READ) != ERROR_SUCCESS)
        return false;
    return KeyHasSubKeys(key.Get());
}

std::string ValueId(const std::string& keyPath, const std::string& name)
{
    return FoldHostName(keyPath) + ":" + FoldHostName(name);
}

// The paths that one run reached by name: every key it opened or created, found or not, and
// every value it wrote.
struct NamedPaths {
    std::set<std::string> keys;
    std::set<std::string> values;
};

NamedPaths NamedBy(const ScriptRun& run)
{
    NamedPaths named;
    for (const RegistryChangeEvent& event : run.events) {
        if (event.change == RegistryChange::KeyNamed || event.change == RegistryChange::KeyCreated)
            named.keys.insert(FoldHostName(event.keyPath));
        else if (event.change == RegistryChange::ValueWritten)
            named.values.insert(ValueId(event.keyPath, event.valueName));
    }
    return named;
}

// The names that follow the word NoRemove, and those behind "NoRemove Val", as the tokenizer
// reads them: the keys and values that a round trip may leave.
struct KeptNames {
    std::set<std::string> keys;
    std::set<std::string> values;
};

std::vector<std::string> TokensOf(const std::string& expanded)
{
    std::vector<std::string> tokens;
    const char* current = expanded.c_str();
    char token[kTokenBufferSize];
    while (SUCCEEDED(ReadToken(current, token)))
        tokens.emplace_back(token);
    return tokens;
}

KeptNames NamesMarkedNoRemove(const std::string& expanded)
{
    KeptNames kept;
    const std::vector<std::string> tokens = TokensOf(expanded);
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (!IsWord(tokens[i].c_str(), "NoRemove"))
            continue;
        if (IsWord(tokens[i + 1].c_str(), "Val") && i + 2 < tokens.size())
            kept.values.insert(FoldHostName(tokens[i + 2]));
        else
            kept.keys.insert(FoldHostName(tokens[i + 1]));
    }
    return kept;
}

// The names behind the word Delete. Registering leaves such a key unopened when its name is
// protected, and unregistering walks the entry as a plain key, so it removes an empty one.
std::set<std::string> NamesMarkedDelete(const std::string& expanded)
{
    std::set<std::string> deleted;
    const std::vector<std::string> tokens = TokensOf(expanded);
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (IsWord(tokens[i].c_str(), "Delete"))
            deleted.insert(FoldHostName(tokens[i + 1]));
    }
    return deleted;
}

std::string LastName(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsKnownResult(HRESULT hr)
{
    static const std::set<HRESULT> known = {
        S_OK, DISP_E_EXCEPTION, E_FAIL, E_OUTOFMEMORY, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW,
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
        HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), HRESULT_FROM_WIN32(ERROR_MORE_DATA),
        HRESULT_FROM_WIN32(ERROR_BADKEY), HRESULT_FROM_WIN32(ERROR_KEY_DELETED),
    };
    return known.count(hr) != 0;
}

std::string Mode(BOOL registering)
{
    return registering ? "registering" : "unregistering";
}

// A key goes only after the run opened it by that very path (a tree goes key by key, each
// opened first), and a value only from a key the run opened.
std::string CheckRemovalsWereNamed(const ScriptRun& run, BOOL registering)
{
    std::set<std::string> named;
    for (const RegistryChangeEvent& event : run.events) {
        const std::string path = FoldHostName(event.keyPath);
        if (event.change == RegistryChange::KeyNamed) {
            named.insert(path);
        } else if (event.change == RegistryChange::KeyRemoved && named.count(path) == 0) {
            return Mode(registering) + " removed the key " + event.keyPath +
                   ", which it had not opened by that path";
        } else if (event.change == RegistryChange::ValueRemoved && named.count(path) == 0) {
            return Mode(registering) + " removed the value " + event.keyPath + ":" +
                   event.valueName + " from a key it had not opened by that path";
        }
    }
    return "";
}

// Unregistering a script that registered cleanly removes nothing that the registration did not
// name, or that the script does not mark Delete: the two walks read the same text, each its own
// way.
std::string CheckRemovalsWithin(const ScriptRun& unregistration, const NamedPaths& registered,
                                const std::set<std::string>& deleted)
{
    for (const RegistryChangeEvent& event : unregistration.events) {
        const std::string path = FoldHostName(event.keyPath);
        if (event.change == RegistryChange::KeyRemoved && registered.keys.count(path) == 0 &&
            deleted.count(LastName(path)) == 0)
            return "unregistering removed the key " + event.keyPath +
                   ", which registering does not name";
        if (event.change == RegistryChange::ValueRemoved && !event.withKey &&
            registered.values.count(ValueId(event.keyPath, event.valueName)) == 0)
            return "unregistering removed the value " + event.keyPath + ":" + event.valueName +
                   ", which registering does not write";
    }
    return "";
}

// A failed registration takes its root block back: a value it wrote stays only when marked
// NoRemove or written by the root blocks before, which stay registered. The values its recording
// still holds at its end, to be held against those blocks; none when the take-back itself
// stopped at a fault of the text, since it removes a key's entries only once it read them all.
using ValuesLeft = std::vector<std::pair<std::string, std::string>>;

ValuesLeft ValuesLeftBehind(const ScriptRun& registration, const KeptNames& kept)
{
    ValuesLeft left;
    if (SUCCEEDED(registration.hr) || registration.stoppedInExpansion ||
        FAILED(registration.takeBackResult))
        return left;
    std::set<std::string> present;  // ValueIds written and not removed since
    for (const RegistryChangeEvent& change : registration.events) {
        if (change.change == RegistryChange::ValueWritten)
            present.insert(ValueId(change.keyPath, change.valueName));
        else if (change.change == RegistryChange::ValueRemoved)
            present.erase(ValueId(change.keyPath, change.valueName));
    }
    std::set<std::string> listed;
    for (const RegistryChangeEvent& change : registration.events) {
        const std::string id = ValueId(change.keyPath, change.valueName);
        if (change.change != RegistryChange::ValueWritten || change.valueName.empty() ||
            kept.values.count(FoldHostName(change.valueName)) != 0 || present.count(id) == 0 ||
            !listed.insert(id).second)
            continue;
        left.emplace_back(change.keyPath, change.valueName);
    }
    return left;
}

std::string CheckTakeBack(const RoundTripRecord& record, const ValuesLeft& left)
{
    const ScriptRun& registration = record.registration.run;
    if (left.empty() || registration.rootBlockOffset == CRegScriptParser::kNoOffset)
        return "";
    const NamedPaths earlier =
        record.earlierBlocks ? NamedBy(*record.earlierBlocks) : NamedPaths();
    for (const auto& value : left) {
        if (earlier.values.count(ValueId(value.first, value.second)) == 0)
            return "a failed registration (" + std::to_string(registration.hr) +
                   ") left the value " + value.first + ":" + value.second + " behind";
    }
    return "";
}

// After a successful round trip only NoRemove keys, keys holding others, and keys that were
// there before remain.
std::string CheckLeftovers(const RoundTripRecord& record, const KeptNames& kept)
{
    for (const KeyLeft& key : record.keysAfter) {
        const std::string folded = FoldHostName(key.path);
        if (record.keysBefore.count(folded) == 0 && kept.keys.count(LastName(folded)) == 0 &&
            !key.holdsOthers)
            return "the key " + key.path + " remains after registering and unregistering";
    }
    return "";
}

std::string CheckRun(const RecordedRun& recorded, BOOL registering)
{
    if (!IsKnownResult(recorded.run.hr))
        return Mode(registering) + " returned the unexpected " + std::to_string(recorded.run.hr);
    if (recorded.openHandles != 0)
        return Mode(registering) + " left " + std::to_string(recorded.openHandles) +
               " key handles open";
    return CheckRemovalsWereNamed(recorded.run, registering);
}

RecordedRun RecordRun(const std::string& script, BOOL registering,
                      const ScriptVariables& variables)
{
    RecordedRun recorded;
    recorded.run = RunScriptInMemory(script, registering, variables, true);
    recorded.openHandles = OpenHostKeyHandles();
    return recorded;
}

}  // namespace

RoundTripRecord RecordRoundTrip(const std::string& script)
{
    const ScriptVariables variables = StandardVariables(L"C:\\Fuzz\\it's\\nuvra.dll");
    RoundTripRecord record;
    record.expanded = ExpandedScript(script, variables);
    record.keysBefore = ThePreload().keys;

    Preload();
    record.registration = RecordRun(script, TRUE, variables);
    record.unregistration = RecordRun(script, FALSE, variables);
    if (record.registration.run.hr == S_OK && record.unregistration.run.hr == S_OK) {
        for (const std::string& key : AllKeys())
            record.keysAfter.push_back({key, HasSubKeys(key) != FALSE});
    }
    // Unregistering what was never registered walks the blocks of missing keys unopened.
    Preload();
    record.fresh = RecordRun(script, FALSE, variables);
    const ScriptRun& registration = record.registration.run;
    if (!ValuesLeftBehind(registration, NamesMarkedNoRemove(record.expanded)).empty() &&
        registration.rootBlockOffset != CRegScriptParser::kNoOffset) {
        const std::string before =
            script.substr(0, registration.expansion.SourceOffset(registration.rootBlockOffset));
        Preload();
        record.earlierBlocks = RunScriptInMemory(before, TRUE, variables, true);
    }
    ResetHostRegistry();
    return record;
}

std::string FindBrokenInvariant(const RoundTripRecord& record)
{
    const KeptNames kept = NamesMarkedNoRemove(record.expanded);
    const std::set<std::string> deleted = NamesMarkedDelete(record.expanded);
    const bool registered = record.registration.run.hr == S_OK;
    const NamedPaths named = NamedBy(record.registration.run);

    std::string broken = CheckRun(record.registration, TRUE);
    if (broken.empty())
        broken = CheckRun(record.unregistration, FALSE);
    if (broken.empty() && registered)
        broken = CheckRemovalsWithin(record.unregistration.run, named, deleted);
    if (broken.empty() && registered && record.unregistration.run.hr == S_OK)
        broken = CheckLeftovers(record, kept);
    if (broken.empty())
        broken = CheckRun(record.fresh, FALSE);
    if (broken.empty() && registered)
        broken = CheckRemovalsWithin(record.fresh.run, named, deleted);
    if (broken.empty())
        broken = CheckTakeBack(record, ValuesLeftBehind(record.registration.run, kept));
    return broken;
}

std::string CheckRoundTrip(const std::string& script)
{
    return FindBrokenInvariant(RecordRoundTrip(script));
}
