// While redirected, this process's predefined keys HKCR, HKLM, HKCU and HKU stand for sub-keys of
// one scratch key below HKEY_CURRENT_USER\Software: a registration made meanwhile lands there,
// where it can be read back, and no other program sees it. The scratch key goes with the object,
// so a failed or finished run leaves nothing behind, and no elevation is needed.
#pragma once

#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <cstddef>
#include <string>

struct PredefinedKey {
    HKEY root;
    const char* name;  // as a stand-in's name and in a dump
};

// HKCR first: Classes() hands out its stand-in.
constexpr size_t kPredefinedKeyCount = 4;
inline const PredefinedKey kPredefinedKeys[kPredefinedKeyCount] = {
    {HKEY_CLASSES_ROOT, "HKCR"},
    {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_CURRENT_USER, "HKCU"},
    {HKEY_USERS, "HKU"},
};

class PredefinedKeyRedirect {
public:
    // The scratch key is Software\PREFIX-PID: the process id keeps two runs apart.
    explicit PredefinedKeyRedirect(const std::wstring& prefix)
        : scratchPath(L"Software\\" + prefix + L"-" + std::to_wstring(GetCurrentProcessId()))
    {
    }
    PredefinedKeyRedirect(const PredefinedKeyRedirect&) = delete;
    PredefinedKeyRedirect& operator=(const PredefinedKeyRedirect&) = delete;
    ~PredefinedKeyRedirect()
    {
        Restore();
        for (CRegistryKey& standIn : standIns)
            standIn.Close();
        scratch.Close();
        RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
    }

    HRESULT Redirect()
    {
        // A key of the same name is left from a run that died.
        RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
        LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, scratchPath.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, scratch.Out(), nullptr);
        for (size_t index = 0; index < kPredefinedKeyCount && rc == ERROR_SUCCESS; ++index)
            rc = RegCreateKeyExA(scratch.Get(), kPredefinedKeys[index].name, 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, standIns[index].Out(), nullptr);
        for (size_t index = 0; index < kPredefinedKeyCount && rc == ERROR_SUCCESS; ++index)
            rc = RegOverridePredefKey(kPredefinedKeys[index].root, standIns[index].Get());
        return HRESULT_FROM_WIN32(rc);
    }

    // The predefined keys are the real ones again; what landed stays readable until the end.
    void Restore()
    {
        for (const PredefinedKey& key : kPredefinedKeys)
            RegOverridePredefKey(key.root, nullptr);
    }

    // What landed for kPredefinedKeys[index].
    HKEY StandIn(size_t index) const { return standIns[index].Get(); }
    HKEY Classes() const { return StandIn(0); }

private:
    std::wstring scratchPath;
    CRegistryKey scratch;
    CRegistryKey standIns[kPredefinedKeyCount];
};
