// A registry tree written out whole: one line for every key and one for every value with its name,
// type and bytes, so that two moments can be compared exactly.
#pragma once

#include "common/registry_walk.h"
#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using RegistryDump = std::set<std::string>;

struct RegistryTree {
    const char* path;  // below HKEY_CLASSES_ROOT
};

// "key   PATH" for the key at path below parent and every key below it, and "value   PATH [NAME]
// type N: BYTES" for each of their values; nothing when the key is not there.
inline void DumpKey(HKEY parent, const std::string& path, RegistryDump& dump)
{
    struct Lines {
        RegistryDump& dump;
        void Key(const std::string& keyPath) { dump.insert("key   " + keyPath); }
        void Value(const std::string& keyPath, const RegistryValue& value)
        {
            std::string line = "value " + keyPath + " [" + value.name + "] type " +
                               std::to_string(value.type) + ":";
            for (BYTE byte : value.data) {
                char hex[4];
                std::snprintf(hex, sizeof(hex), " %02x", byte);
                line += hex;
            }
            dump.insert(line);
        }
        void Unreadable(const std::string&) {}
    } lines{dump};
    CRegistryKey key;
    if (key.Open(parent, path.c_str(), KEY_READ) == ERROR_SUCCESS)
        WalkKeyTree(key.Handle(), path, lines);
}

template <size_t count>
RegistryDump DumpTrees(const RegistryTree (&trees)[count])
{
    RegistryDump dump;
    for (const RegistryTree& tree : trees)
        DumpKey(HKEY_CLASSES_ROOT, tree.path, dump);
    return dump;
}

// The lines of `from` that `other` lacks, for a failure message.
inline std::string LinesMissingFrom(const RegistryDump& from, const RegistryDump& other)
{
    std::string lines;
    for (const std::string& line : from) {
        if (other.count(line) == 0)
            lines += "  " + line + "\n";
    }
    return lines;
}

inline std::string DumpDifference(const RegistryDump& expected, const RegistryDump& actual)
{
    return "missing:\n" + LinesMissingFrom(expected, actual) + "extra:\n" +
           LinesMissingFrom(actual, expected);
}

// Every line of `part` is in `whole`.
inline bool IsSubsetOf(const RegistryDump& part, const RegistryDump& whole)
{
    return LinesMissingFrom(part, whole).empty();
}

// What the class's own registration writes, and what the proxy/stub's writes.
const RegistryTree kClassTrees[] = {
    {"CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}"},
    {"Nuvra.QelAutoUpdate.1"},
    {"Nuvra.QelAutoUpdate"},
};
const RegistryTree kProxyStubTrees[] = {
    {"Interface\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}"},
    {"CLSID\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}"},
};
// Every tree that registration writes into, whole.
const RegistryTree kTouchedTrees[] = {
    {"CLSID"},
    {"Interface"},
    {"Nuvra.QelAutoUpdate.1"},
    {"Nuvra.QelAutoUpdate"},
};
