// Writes registry trees as the harvest's lines: "key", TAB, ROOT\path; "value", TAB, ROOT\path,
// TAB, name, TAB, type, TAB, data. Sub-keys and values come sorted by name, so that two dumps of
// the same entries are the same text.
#pragma once

#include "platform/windows_api.h"

#include <cstdio>
#include <string>

// Closes the key it was given.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey()
    {
        if (handle != nullptr)
            RegCloseKey(handle);
    }
    HKEY handle = nullptr;
};

class DumpWriter {
public:
    explicit DumpWriter(std::FILE* output) : output(output) {}

    void Line(const std::string& line);
    // The key, its values, then each sub-key in the same way.
    void Tree(HKEY key, const std::string& path);

private:
    void Values(HKEY key, const std::string& path, DWORD count, DWORD longestName,
                DWORD longestData);

    std::FILE* output;
};
