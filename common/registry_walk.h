// One walk of a registry tree for the programs that read trees back: every key and every value
// below a key, in an order that does not depend on the registry's own. The registry calls are a
// policy: the ANSI ones here, which both the Windows registry and the host build's stand-in
// answer; the harvest brings the wide ones, so that names outside the ANSI code page reach it
// whole.
#pragma once

#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <algorithm>
#include <string>
#include <vector>

// Byte order of the upper-cased names: predictable, unlike the locale's word order.
inline bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // As std::string orders: by unsigned byte, so lead bytes sort after ASCII.
        const auto upper = [](char c) {
            const unsigned char byte = static_cast<unsigned char>(c);
            return byte >= 'a' && byte <= 'z' ? byte - 32 : byte;
        };
        return upper(x) < upper(y);
    });
}

template <class Name>
struct BasicRegistryValue {
    Name name;  // empty for the default value
    DWORD type;
    std::vector<BYTE> data;
};
using RegistryValue = BasicRegistryValue<std::string>;

// The path of a sub-key: its name alone below the empty path.
inline std::string SubKeyPath(const std::string& path, const std::string& name)
{
    return path.empty() ? name : path + "\\" + name;
}

// The walk's registry calls through the ANSI functions. A policy names the type of the names it
// enumerates (Name) and of the paths the visitor is given (Path), and supplies the calls, the
// order of names and how a sub-key's path is made.
struct AnsiRegistryCalls {
    using Name = std::string;
    using Path = std::string;

    static LONG EnumValue(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* type,
                          BYTE* data, DWORD* size)
    {
        return RegEnumValueA(key, index, name, nameLength, nullptr, type, data, size);
    }
    static LONG EnumKey(HKEY key, DWORD index, char* name, DWORD* nameLength)
    {
        return RegEnumKeyExA(key, index, name, nameLength, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG OpenForReading(HKEY parent, const Name& name, CRegistryKey& child)
    {
        return child.Open(parent, name.c_str(), KEY_READ);
    }
    static bool Less(const Name& a, const Name& b) { return LessIgnoringCase(a, b); }
    static Path SubKey(const Path& path, const Name& name) { return SubKeyPath(path, name); }
};

// Which of a key's lists an enumeration error cut short.
enum class RegistryList { Values, SubKeys };

namespace registry_walk {

// Longest name of a value (16,383 characters) with its terminator; a key's name is shorter.
constexpr DWORD kNameCapacity = 16384;
// Data beyond this is not read: a dump of such a value would be no help to anyone.
constexpr size_t kLargestData = size_t(1) << 24;

// The values of key in Calls' order, or the error that stopped their enumeration (not
// ERROR_NO_MORE_ITEMS; ERROR_MORE_DATA for data larger than kLargestData).
template <class Calls>
LONG ReadValues(HKEY key, std::vector<BasicRegistryValue<typename Calls::Name>>& values)
{
    using Name = typename Calls::Name;
    Name name(kNameCapacity, '\0');
    std::vector<BYTE> data(8192);
    LONG rc = ERROR_SUCCESS;
    for (DWORD index = 0;;) {
        DWORD nameLength = kNameCapacity;
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        rc = Calls::EnumValue(key, index, &name[0], &nameLength, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA && data.size() < kLargestData) {
            data.resize(std::max<size_t>(data.size() * 2, size));
            continue;  // the same value again, with room for its data
        }
        if (rc != ERROR_SUCCESS)
            break;
        values.push_back({name.substr(0, nameLength), type,
                          std::vector<BYTE>(data.begin(), data.begin() + size)});
        ++index;
    }
    std::sort(values.begin(), values.end(),
              [](const BasicRegistryValue<Name>& a, const BasicRegistryValue<Name>& b) {
                  return Calls::Less(a.name, b.name);
              });
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

// The names of key's sub-keys in Calls' order, or the error that stopped their enumeration.
template <class Calls>
LONG ReadSubKeyNames(HKEY key, std::vector<typename Calls::Name>& names)
{
    typename Calls::Name name(kNameCapacity, '\0');
    LONG rc = ERROR_SUCCESS;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kNameCapacity;
        rc = Calls::EnumKey(key, index, &name[0], &nameLength);
        if (rc != ERROR_SUCCESS)
            break;
        names.push_back(name.substr(0, nameLength));
    }
    std::sort(names.begin(), names.end(), Calls::Less);
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

}  // namespace registry_walk

// Visits key, named path, then its values (visitor.Value(path, value)), then each sub-key in the
// same way; visitor.Key(path) comes first for every key, the given one too. Values and sub-keys
// come in Calls::Less order of their names. What a failure means is the visitor's to say:
// visitor.Unreadable(path, error) stands for a sub-key that will not open for reading, and
// visitor.Unlisted(path, list, error) for an enumeration that ended in an error, reported before
// the entries read up to it are visited. The visitor may throw; the walk holds nothing that
// outlives it.
template <class Calls = AnsiRegistryCalls, class Visitor>
void WalkKeyTree(HKEY key, const typename Calls::Path& path, Visitor& visitor)
{
    visitor.Key(path);
    std::vector<BasicRegistryValue<typename Calls::Name>> values;
    LONG rc = registry_walk::ReadValues<Calls>(key, values);
    if (rc != ERROR_SUCCESS)
        visitor.Unlisted(path, RegistryList::Values, rc);
    for (const auto& value : values)
        visitor.Value(path, value);

    std::vector<typename Calls::Name> subKeys;
    rc = registry_walk::ReadSubKeyNames<Calls>(key, subKeys);
    if (rc != ERROR_SUCCESS)
        visitor.Unlisted(path, RegistryList::SubKeys, rc);
    for (const auto& subKey : subKeys) {
        const typename Calls::Path subKeyPath = Calls::SubKey(path, subKey);
        CRegistryKey child;
        rc = Calls::OpenForReading(key, subKey, child);
        if (rc == ERROR_SUCCESS)
            WalkKeyTree<Calls>(child.Handle(), subKeyPath, visitor);
        else
            visitor.Unreadable(subKeyPath, rc);
    }
}
