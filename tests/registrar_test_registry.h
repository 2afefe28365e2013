// Registry fixtures for the registrar's tests: script runs, scratch keys and locked keys.
#pragma once

#include "platform/windows_api.h"
#include "registrar/reg_object.h"
#include "registrar/reg_script_parser.h"
#include "registrar/registry_key.h"
#include "registry_dump.h"

// KeyAccessLimit: one for each build, found through the build's include path.
#include "key_access_limit.h"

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

    HKEY Get() const { return key.Get(); }
    std::string Dump() const { return DumpTree(key.Get()); }

    // Creates a path of keys below the scratch key, the last with the default value "seed".
    void AddKeys(const std::string& path) const
    {
        CRegistryKey created;
        if (created.Create(key.Get(), path.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           nullptr) == ERROR_SUCCESS)
            created.WriteString(nullptr, "seed", REG_SZ);
    }

    void Clear() const { RegDeleteTreeA(key.Get(), nullptr); }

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
