// While one lives, every predefined key (HKCR, HKLM, HKCU, HKU) stands for a sub-key of one
// scratch key of this process; the scratch key goes with it. Other programs keep seeing the
// registry as it was.
#pragma once

#include "tools/registry_harvest/registry_dump.h"

#include <string>

struct PredefinedKey {
    HKEY root;
    const char* name;
};
// The keys that the redirect stands in for, with the names the dump gives them.
constexpr size_t kPredefinedKeyCount = 4;
extern const PredefinedKey kPredefinedKeys[kPredefinedKeyCount];

class PredefinedKeyRedirect {
public:
    PredefinedKeyRedirect();
    PredefinedKeyRedirect(const PredefinedKeyRedirect&) = delete;
    PredefinedKeyRedirect& operator=(const PredefinedKeyRedirect&) = delete;
    ~PredefinedKeyRedirect();

    // The predefined keys are the real ones again; the scratch key stays until the end.
    void Restore();
    // Every stand-in that received something, under the name of the key it stood for.
    void Write(DumpWriter& writer);

private:
    std::wstring scratchPath;
    CRegistryKey scratch;
    CRegistryKey standIns[kPredefinedKeyCount];
};
