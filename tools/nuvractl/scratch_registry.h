// While redirected, this process's predefined keys HKCR, HKLM, HKCU and HKU stand for sub-keys of
// one scratch key below HKEY_CURRENT_USER: a registration made meanwhile lands there, where it
// can be read back, and no other program sees it. The scratch key goes with the object, so a
// failed or finished run leaves nothing behind, and no elevation is needed.
#pragma once

#include "registrar/registry_key.h"

#include <string>

class ScratchRegistry {
public:
    ScratchRegistry() = default;
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;
    ~ScratchRegistry();

    HRESULT Redirect();
    // The predefined keys are the real ones again; what landed stays readable until the end.
    void Restore();
    // What landed for HKEY_CLASSES_ROOT.
    HKEY Classes() const { return standIns[0].Get(); }

private:
    static constexpr size_t kRootCount = 4;

    std::string scratchPath;
    CRegistryKey scratch;
    CRegistryKey standIns[kRootCount];
};
