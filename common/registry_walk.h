// One walk of a registry tree for the programs that read trees back: every key and every value
// below a key, in an order that does not depend on the registry's own, through the ANSI calls
// that both the Windows registry and the host build's stand-in answer.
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

struct RegistryValue {
    std::string name;  // empty for the default value
    DWORD type;
    std::vector<BYTE> data;
};

// The path of a sub-key: its name alone below the empty path.
inline std::string SubKeyPath(const std::string& path, const std::string& name)
{
    return path.empty() ? name : path + "\\" + name;
}

// Visits key, named path, then its values (visitor.Value(path, value)), then each sub-key in the
// same way; visitor.Key(path) comes first for every key, the given one too, and
// visitor.Unreadable(path) stands for a sub-key that will not open for reading. Values and
// sub-keys come in LessIgnoringCase order of their names.
template <class Visitor>
void WalkKeyTree(HKEY key, const std::string& path, Visitor& visitor)
{
    visitor.Key(path);
    std::vector<RegistryValue> values;
    std::vector<char> name(16384);
    std::vector<BYTE> data(8192);
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG rc =
            RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA && data.size() < (1u << 24)) {
            data.resize(std::max<size_t>(data.size() * 2, size));
            continue;  // the same value again, with room for its data
        }
        if (rc != ERROR_SUCCESS)
            break;
        values.push_back({std::string(name.data(), nameLength), type,
                          std::vector<BYTE>(data.begin(), data.begin() + size)});
        ++index;
    }
    std::sort(values.begin(), values.end(), [](const RegistryValue& a, const RegistryValue& b) {
        return LessIgnoringCase(a.name, b.name);
    });
    for (const RegistryValue& value : values)
        visitor.Value(path, value);

    std::vector<std::string> subKeys;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        subKeys.emplace_back(name.data(), nameLength);
    }
    std::sort(subKeys.begin(), subKeys.end(), LessIgnoringCase);
    for (const std::string& subKey : subKeys) {
        CRegistryKey child;
        if (child.Open(key, subKey.c_str(), KEY_READ) == ERROR_SUCCESS)
            WalkKeyTree(child.Handle(), SubKeyPath(path, subKey), visitor);
        else
            visitor.Unreadable(SubKeyPath(path, subKey));
    }
}
