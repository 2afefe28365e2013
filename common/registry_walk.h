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

// The registry calls of one character width, with the order of names and the making of paths
// that go with them: the names enumerated are Name, the paths that the visitor is given Path.
template <class Char, class PathText = std::basic_string<Char>>
struct RegistryCalls {
    using Name = std::basic_string<Char>;
    using Path = PathText;

    LONG(WINAPI* enumValue)(HKEY, DWORD, Char*, DWORD*, DWORD*, DWORD*, BYTE*, DWORD*);
    LONG(WINAPI* enumKey)(HKEY, DWORD, Char*, DWORD*, DWORD*, Char*, DWORD*, FILETIME*);
    LONG(WINAPI* openKey)(HKEY, const Char*, DWORD, REGSAM, HKEY*);
    bool (*less)(const Name&, const Name&);
    Path (*subKeyPath)(const Path&, const Name&);
};

// The ANSI calls, which both the Windows registry and the host build's stand-in answer.
inline const RegistryCalls<char> kAnsiRegistryCalls = {RegEnumValueA, RegEnumKeyExA,
                                                       RegOpenKeyExA, LessIgnoringCase,
                                                       SubKeyPath};

// Which of a key's lists an enumeration error cut short.
enum class RegistryList { Values, SubKeys };

namespace registry_walk {

// Longest name of a value (16,383 characters) with its terminator; a key's name is shorter.
constexpr DWORD kNameCapacity = 16384;
// Past this the data buffer grows no more: a value that keeps outgrowing it (rewritten larger
// while the walk reads it) ends the list with ERROR_MORE_DATA rather than the walk.
constexpr size_t kLargestData = size_t(1) << 24;

// The values of key in calls' order, and the error that stopped their enumeration, if any but
// ERROR_NO_MORE_ITEMS.
template <class Calls>
LONG ReadValues(const Calls& calls, HKEY key,
                std::vector<BasicRegistryValue<typename Calls::Name>>& values)
{
    using Name = typename Calls::Name;
    Name name(kNameCapacity, '\0');
    std::vector<BYTE> data(8192);
    LONG rc = ERROR_SUCCESS;
    for (DWORD index = 0;;) {
        DWORD nameLength = kNameCapacity;
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        rc = calls.enumValue(key, index, &name[0], &nameLength, nullptr, &type, data.data(), &size);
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
              [&calls](const BasicRegistryValue<Name>& a, const BasicRegistryValue<Name>& b) {
                  return calls.less(a.name, b.name);
              });
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

// The names of key's sub-keys in calls' order, and the error that stopped their enumeration, if
// any but ERROR_NO_MORE_ITEMS.
template <class Calls>
LONG ReadSubKeyNames(const Calls& calls, HKEY key, std::vector<typename Calls::Name>& names)
{
    typename Calls::Name name(kNameCapacity, '\0');
    LONG rc = ERROR_SUCCESS;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kNameCapacity;
        rc = calls.enumKey(key, index, &name[0], &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        names.push_back(name.substr(0, nameLength));
    }
    std::sort(names.begin(), names.end(), calls.less);
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

}  // namespace registry_walk

// Visits key, named path, then its values (visitor.Value(path, value)), then each sub-key in the
// same way; visitor.Key(path) comes first for every key, the given one too. Values and sub-keys
// come in calls.less order of their names. What a failure means is the visitor's to say:
// visitor.Unreadable(path, error) stands for a sub-key that will not open for reading, and
// visitor.Unlisted(path, list, error) for an enumeration that ended in an error, reported before
// the entries read up to it are visited. The visitor may throw; the walk holds nothing that
// outlives it.
template <class Calls, class Visitor>
void WalkKeyTree(const Calls& calls, HKEY key, const typename Calls::Path& path, Visitor& visitor)
{
    visitor.Key(path);
    std::vector<BasicRegistryValue<typename Calls::Name>> values;
    LONG rc = registry_walk::ReadValues(calls, key, values);
    if (rc != ERROR_SUCCESS)
        visitor.Unlisted(path, RegistryList::Values, rc);
    for (const auto& value : values)
        visitor.Value(path, value);

    std::vector<typename Calls::Name> subKeys;
    rc = registry_walk::ReadSubKeyNames(calls, key, subKeys);
    if (rc != ERROR_SUCCESS)
        visitor.Unlisted(path, RegistryList::SubKeys, rc);
    for (const auto& subKey : subKeys) {
        const typename Calls::Path subKeyPath = calls.subKeyPath(path, subKey);
        CRegistryKey child;
        rc = calls.openKey(key, subKey.c_str(), 0, KEY_READ, child.Out());
        if (rc == ERROR_SUCCESS)
            WalkKeyTree(calls, child.Get(), subKeyPath, visitor);
        else
            visitor.Unreadable(subKeyPath, rc);
    }
}

// The walk through the ANSI calls.
template <class Visitor>
void WalkKeyTree(HKEY key, const std::string& path, Visitor& visitor)
{
    WalkKeyTree(kAnsiRegistryCalls, key, path, visitor);
}
