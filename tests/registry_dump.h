// A registry tree written out whole: one line for every key and one for every value with its name,
// type and bytes, so that two moments can be compared exactly.
#pragma once

#include "platform/windows_api.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using RegistryDump = std::set<std::string>;

struct RegistryTree {
    const char* path;  // below HKEY_CLASSES_ROOT
};

inline void DumpKey(HKEY parent, const std::string& path, RegistryDump& dump)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    dump.insert("key   " + path);
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameLength = sizeof(name);
        DWORD type = 0;
        BYTE data[65536];
        DWORD size = sizeof(data);
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &size) !=
            ERROR_SUCCESS)
            break;
        std::string line = "value " + path + " [" + std::string(name, nameLength) + "] type " +
                           std::to_string(type) + ":";
        for (DWORD byte = 0; byte < size; ++byte) {
            char hex[4];
            std::snprintf(hex, sizeof(hex), " %02x", data[byte]);
            line += hex;
        }
        dump.insert(line);
    }
    std::vector<std::string> children;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        children.emplace_back(name, nameLength);
    }
    RegCloseKey(key);
    for (const std::string& child : children)
        DumpKey(parent, path + "\\" + child, dump);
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
