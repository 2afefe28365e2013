// Writes registry trees as the harvest's lines: "key", TAB, ROOT\path; "value", TAB, ROOT\path,
// TAB, name, TAB, type, TAB, data. Sub-keys and values come sorted by name, so that two dumps of
// the same entries are the same text. The walk is common/registry_walk.h's over the wide calls
// (kWideRegistryCalls): names outside the ANSI code page reach the harvest's UTF-8 whole.
#pragma once

#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <cstdio>
#include <string>

class DumpWriter {
public:
    explicit DumpWriter(std::FILE* output) : output(output) {}

    void Line(const std::string& line);
    // The key, its values, then each sub-key in the same way. Throws a Failure for a key that
    // will not open or whose values or sub-keys cannot all be read.
    void Tree(HKEY key, const std::string& path);

private:
    std::FILE* output;
};
