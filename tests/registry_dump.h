// A registry tree written out whole: one line for every key and one for every value with its name,
// type and bytes, so that two moments can be compared exactly, as text or as a set of lines.
#pragma once

#include "common/registry_walk.h"
#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

inline std::string HexBytes(const BYTE* bytes, DWORD count)
{
    std::string text;
    char pair[3];
    for (DWORD i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// "sz:text" for a string with exactly its one terminating NUL, the raw bytes otherwise: two
// values describe alike only when their types and every byte agree.
inline std::string DescribeValue(DWORD type, const BYTE* data, DWORD size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    switch (type) {
    case REG_SZ:
        if (size > 0 && text.find('\0') == size - 1)
            return "sz:" + text.substr(0, size - 1);
        return "sz-bytes:" + HexBytes(data, size);
    case REG_DWORD: {
        if (size != 4)
            return "dword-bytes:" + HexBytes(data, size);
        char number[16];
        std::snprintf(number, sizeof(number), "%08lx",
                      static_cast<unsigned long>(*reinterpret_cast<const DWORD*>(data)));
        return std::string("dword:") + number;
    }
    case REG_MULTI_SZ:
        return "multi:" + HexBytes(data, size);
    case REG_BINARY:
        return "binary:" + HexBytes(data, size);
    default:
        return "type" + std::to_string(type) + ":" + HexBytes(data, size);
    }
}

// The lines of a dump: "Path" for every key but the one at the empty path, and
// "Path:Name=type:value" for every value ("@" is the default value). A sub-key that will not
// open is "Path" followed by "Path (not readable)"; a list cut short by an error says so with
// the error, so that a dump never passes for whole when it is not.
struct RegistryLines {
    std::vector<std::string> lines;

    void Key(const std::string& path)
    {
        if (!path.empty())
            lines.push_back(path);
    }
    void Value(const std::string& path, const RegistryValue& value)
    {
        const DWORD size = static_cast<DWORD>(value.data.size());
        lines.push_back(path + ":" + (value.name.empty() ? "@" : value.name) + "=" +
                        DescribeValue(value.type, value.data.data(), size));
    }
    void Unreadable(const std::string& path, LONG)
    {
        lines.push_back(path);
        lines.push_back(path + " (not readable)");
    }
    void Unlisted(const std::string& path, RegistryList list, LONG error)
    {
        lines.push_back(path + (list == RegistryList::Values ? " (values" : " (sub-keys") +
                        " not listed: error " + std::to_string(error) + ")");
    }
};

// The lines below key as text, one a line; the values of key itself have an empty path.
inline std::string DumpTree(HKEY key)
{
    RegistryLines dump;
    WalkKeyTree(key, "", dump);
    std::string text;
    for (const std::string& line : dump.lines)
        text += line + "\n";
    return text;
}

// A registry tree as a set of lines, for comparing two moments.
using RegistryDump = std::set<std::string>;

struct RegistryTree {
    const char* path;  // below HKEY_CLASSES_ROOT
};

// Adds the lines of the key at path below parent, its own line first and every path in them
// starting with path; nothing when the key is not there.
inline void DumpKey(HKEY parent, const std::string& path, RegistryDump& dump)
{
    CRegistryKey key;
    if (key.Open(parent, path.c_str(), KEY_READ) != ERROR_SUCCESS)
        return;
    RegistryLines lines;
    WalkKeyTree(key.Get(), path, lines);
    dump.insert(lines.lines.begin(), lines.lines.end());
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
