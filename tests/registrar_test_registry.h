// Registry fixtures for the registrar's tests: script runs, scratch keys, locked keys, and a
// dump of a key tree as sorted text lines.
#pragma once

#include "common/registry_walk.h"
#include "platform/windows_api.h"
#include "registrar/reg_object.h"
#include "registrar/reg_script_parser.h"
#include "registrar/registry_key.h"

// KeyAccessLimit: one for each build, found through the build's include path.
#include "key_access_limit.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using Variables = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

inline HRESULT RunTestScript(const std::string& text, BOOL registering,
                             const Variables& variables = {})
{
    CRegObject registrar;
    for (const auto& variable : variables)
        registrar.AddVariable(variable.first, variable.second);
    CRegScriptParser parser(&registrar);
    return parser.RunScript(text.c_str(), registering);
}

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

// "sz:text" for a string with exactly its one terminating NUL, the raw bytes otherwise.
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

// Lines "Sub\Key" for every key below the given one, and "Sub\Key:Name=type:value" for every
// value ("@" is the default value; the values of the given key itself have an empty path).
inline std::string DumpTree(HKEY key)
{
    struct Lines {
        std::string text;
        void Key(const std::string& path)
        {
            if (!path.empty())
                text += path + "\n";
        }
        void Value(const std::string& path, const RegistryValue& value)
        {
            const DWORD size = static_cast<DWORD>(value.data.size());
            text += path + ":" + (value.name.empty() ? "@" : value.name) + "=" +
                    DescribeValue(value.type, value.data.data(), size) + "\n";
        }
        void Unreadable(const std::string& path)
        {
            text += path + "\n" + path + " (not readable)\n";
        }
    } lines;
    WalkKeyTree(key, "", lines);
    return lines.text;
}

// A key of the test's own directly below HKEY_CURRENT_USER, made empty and removed after.
class ScratchKey {
public:
    explicit ScratchKey(const std::string& keyName) : name(keyName)
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, name.c_str());
        key.Create(HKEY_CURRENT_USER, name.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr);
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    ~ScratchKey()
    {
        key.Close();
        RegDeleteTreeA(HKEY_CURRENT_USER, name.c_str());
    }

    HKEY Handle() const { return key.Handle(); }
    std::string Dump() const { return DumpTree(key.Handle()); }

    // Creates a path of keys below the scratch key, the last with the default value "seed".
    void AddKeys(const std::string& path) const
    {
        CRegistryKey created;
        if (created.Create(key.Handle(), path.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           nullptr) == ERROR_SUCCESS)
            created.WriteString(nullptr, "seed", REG_SZ);
    }

    void Clear() const { RegDeleteTreeA(key.Handle(), nullptr); }

    const std::string name;

private:
    CRegistryKey key;
};

// Sends every use of a predefined key in this process to a key of the test's own.
class PredefinedKeyOverride {
public:
    PredefinedKeyOverride(HKEY predefined, HKEY target) : predefined(predefined)
    {
        RegOverridePredefKey(predefined, target);
    }
    PredefinedKeyOverride(const PredefinedKeyOverride&) = delete;
    PredefinedKeyOverride& operator=(const PredefinedKeyOverride&) = delete;
    ~PredefinedKeyOverride() { RegOverridePredefKey(predefined, nullptr); }

private:
    HKEY predefined;
};
