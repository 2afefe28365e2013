// The fuzzer's invariants. The paths a script names come from a reading of its structure
// (tools/regscript/script_model.h) that follows the interpreter token for token; what the
// interpreter changed comes from the in-memory registry's change reports.
#include "tests/fuzz/round_trip_check.h"

#include "common/registry_walk.h"
#include "registrar/registry_key.h"
#include "registrar/script_tokens.h"
#include "tools/regscript/script_check.h"
#include "tools/regscript/script_model.h"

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

void Preload()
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
    void Unreadable(const std::string&) {}
};

std::vector<std::string> AllKeys()
{
    KeyList list;
    for (const char* root : kRootNames)
        WalkKeyTree(LookupRootKey(root), root, list);
    return list.keys;
}

bool HasSubKeys(const std::string& path)
{
    std::string rest;
    CRegistryKey key;
    if (key.Open(RootOf(path, rest), rest.c_str(), KEY_READ) != ERROR_SUCCESS)
        return false;
    return KeyHasSubKeys(key.Handle());
}

bool ValueExists(const std::string& path, const std::string& name)
{
    std::string rest;
    CRegistryKey key;
    if (key.Open(RootOf(path, rest), rest.c_str(), KEY_READ) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExA(key.Handle(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// A path with its root as the registry names it ("hkey_current_user\A" -> "HKCU\A"), folded.
std::string RegistryPath(const std::string& modelPath)
{
    const size_t slash = modelPath.find('\\');
    const char* root = HostRootKeyName(LookupRootKey(modelPath.substr(0, slash).c_str()));
    const std::string rest = slash == std::string::npos ? "" : modelPath.substr(slash);
    return FoldHostName((root == nullptr ? "?" : root) + rest);
}

std::string ValueId(const std::string& folderPath, const std::string& name)
{
    return folderPath + ":" + FoldHostName(name);
}

struct NamedPaths {
    std::set<std::string> keys;
    std::set<std::string> treeRoots;  // removed with everything below when registering
    std::set<std::string> values;
    std::set<std::string> noRemoveKeys;
    std::set<std::string> noRemoveValues;
    std::multimap<std::string, int> valueBlocks;  // value id to the root blocks naming it
};

void Collect(const ScriptModel& model, NamedPaths& named)
{
    for (const NamedEntry& entry : model.entries) {
        const std::string path = RegistryPath(entry.keyPath);
        if (entry.isValue) {
            const std::string id = ValueId(path, entry.valueName);
            named.values.insert(id);
            named.valueBlocks.emplace(id, entry.rootBlock);
            if (entry.noRemove)
                named.noRemoveValues.insert(id);
        } else {
            named.keys.insert(path);
            if (entry.treeRemoval)
                named.treeRoots.insert(path);
            if (entry.noRemove)
                named.noRemoveKeys.insert(path);
        }
    }
}

bool UnderTreeRoot(const NamedPaths& named, const std::string& path)
{
    for (std::string up = path;;) {
        if (named.treeRoots.count(up) != 0)
            return true;
        const size_t slash = up.rfind('\\');
        if (slash == std::string::npos)
            return false;
        up.resize(slash);
    }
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

// Nothing may go at a path the script does not name; a value may also go with its key.
std::string CheckRemovals(const ScriptRun& run, const NamedPaths& named, BOOL registering)
{
    for (const RegistryChangeEvent& change : run.changes) {
        const std::string path = FoldHostName(change.keyPath);
        const bool treeRemoval = registering && UnderTreeRoot(named, path);
        if (change.change == RegistryChange::KeyRemoved && named.keys.count(path) == 0 &&
            !treeRemoval)
            return Mode(registering) + " removed the key " + change.keyPath +
                   ", which the script does not name there";
        if (change.change == RegistryChange::ValueRemoved && !change.withKey && !treeRemoval &&
            named.values.count(ValueId(path, change.valueName)) == 0)
            return Mode(registering) + " removed the value " + change.keyPath + ":" +
                   change.valueName + ", which the script does not name there";
    }
    return "";
}

// The root block that holds the offset, or -1 when it lies in none.
int RootBlockAt(const ScriptModel& model, size_t offset)
{
    for (size_t i = 0; i < model.rootBlockEnds.size(); ++i) {
        if (offset <= model.rootBlockEnds[i])
            return static_cast<int>(i);
    }
    return -1;
}

// A failed registration takes its root block back: what that block wrote with "val" is gone,
// unless marked NoRemove or named by another root block, which stays registered.
std::string CheckTakeBack(const ScriptRun& run, const ScriptModel& unregistering,
                          const NamedPaths& named)
{
    if (unregistering.fault != TextFault::None)
        return "";  // the take-back ends at the same fault of the text
    const int failing = RootBlockAt(unregistering, run.stopOffset);
    if (failing < 0)
        return "";
    for (const RegistryChangeEvent& change : run.changes) {
        if (change.change != RegistryChange::ValueWritten || change.valueName.empty())
            continue;
        const std::string id = ValueId(FoldHostName(change.keyPath), change.valueName);
        if (named.noRemoveValues.count(id) != 0 || !ValueExists(change.keyPath, change.valueName))
            continue;
        bool otherBlock = false;
        const auto blocks = named.valueBlocks.equal_range(id);
        for (auto it = blocks.first; it != blocks.second; ++it)
            otherBlock = otherBlock || it->second != failing;
        if (!otherBlock)
            return "a failed registration (" + std::to_string(run.hr) + ") left the value " +
                   change.keyPath + ":" + change.valueName + " behind";
    }
    return "";
}

// After a successful round trip only NoRemove keys, keys holding others, and keys that were
// there before remain.
std::string CheckLeftovers(const std::set<std::string>& before, const NamedPaths& named)
{
    for (const std::string& key : AllKeys()) {
        const std::string folded = FoldHostName(key);
        if (before.count(folded) == 0 && named.noRemoveKeys.count(folded) == 0 &&
            !HasSubKeys(key))
            return "the key " + key + " remains after registering and unregistering";
    }
    return "";
}

std::string CheckRun(const ScriptRun& run, const NamedPaths& named, BOOL registering)
{
    if (!IsKnownResult(run.hr))
        return Mode(registering) + " returned the unexpected " + std::to_string(run.hr);
    if (OpenHostKeyHandles() != 0)
        return Mode(registering) + " left " + std::to_string(OpenHostKeyHandles()) +
               " key handles open";
    return CheckRemovals(run, named, registering);
}

}  // namespace

std::string CheckRoundTrip(const std::string& script)
{
    const ScriptVariables variables = StandardVariables(L"C:\\Fuzz\\it's\\nuvra.dll");
    const ExpandedScript expanded = ExpandAsTheInterpreter(script, variables);
    const ScriptModel registeringModel = ReadScriptModel(expanded.text, TRUE);
    const ScriptModel unregisteringModel = ReadScriptModel(expanded.text, FALSE);
    NamedPaths named;
    Collect(registeringModel, named);
    Collect(unregisteringModel, named);

    Preload();
    std::set<std::string> before;
    for (const std::string& key : AllKeys())
        before.insert(FoldHostName(key));

    std::string broken;
    const ScriptRun registration = RunScriptInMemory(script, TRUE, variables);
    broken = CheckRun(registration, named, TRUE);
    if (broken.empty() && FAILED(registration.hr) && !registration.stoppedInExpansion)
        broken = CheckTakeBack(registration, unregisteringModel, named);
    if (broken.empty()) {
        const ScriptRun unregistration = RunScriptInMemory(script, FALSE, variables);
        broken = CheckRun(unregistration, named, FALSE);
        if (broken.empty() && registration.hr == S_OK && unregistration.hr == S_OK)
            broken = CheckLeftovers(before, named);
    }
    if (broken.empty()) {
        // Unregistering what was never registered walks the blocks of missing keys unopened.
        Preload();
        broken = CheckRun(RunScriptInMemory(script, FALSE, variables), named, FALSE);
    }
    ResetHostRegistry();
    return broken;
}
