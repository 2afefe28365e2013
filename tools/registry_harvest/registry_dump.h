// Writes registry trees as the harvest's lines: "key", TAB, ROOT\path; "value", TAB, ROOT\path,
// TAB, name, TAB, type, TAB, data. Sub-keys and values come sorted by name, so that two dumps of
// the same entries are the same text. The walk is the wide one: names outside the ANSI code page
// reach the harvest's UTF-8 whole, which the tests' ANSI walk (common/registry_walk.h) would not
// give.
#pragma once

#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <cstdio>
#include <string>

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
