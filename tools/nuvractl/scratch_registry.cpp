#include "tools/nuvractl/scratch_registry.h"

#include "module/failure_helpers.h"

namespace {

struct PredefinedRoot {
    HKEY key;
    const char* standInName;
};

// HKCR first: Classes() hands out its stand-in.
const PredefinedRoot kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKCR"},
    {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_CURRENT_USER, "HKCU"},
    {HKEY_USERS, "HKU"},
};

}  // namespace

ScratchRegistry::~ScratchRegistry()
{
    Restore();
    // Closed before the deletion, because a deleted key lingers until its last handle is closed.
    for (CRegistryKey& standIn : standIns)
        standIn.Close();
    scratch.Close();
    if (!scratchPath.empty())
        RegDeleteTreeA(HKEY_CURRENT_USER, scratchPath.c_str());
}

HRESULT ScratchRegistry::Redirect()
{
    static_assert(sizeof(kRoots) / sizeof(kRoots[0]) == kRootCount, "one stand-in a root");
    // The process id keeps two runs apart; a key of the same name is left from a run that died.
    scratchPath = "Software\\nuvractl-scratch-" + std::to_string(GetCurrentProcessId());
    RegDeleteTreeA(HKEY_CURRENT_USER, scratchPath.c_str());
    LONG rc = scratch.Create(HKEY_CURRENT_USER, scratchPath.c_str(), nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, nullptr);
    for (size_t index = 0; index < kRootCount && rc == ERROR_SUCCESS; ++index)
        rc = standIns[index].Create(scratch.Get(), kRoots[index].standInName, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, nullptr);
    for (size_t index = 0; index < kRootCount && rc == ERROR_SUCCESS; ++index)
        rc = RegOverridePredefKey(kRoots[index].key, standIns[index].Get());
    return HresultFromWin32(rc);
}

void ScratchRegistry::Restore()
{
    for (const PredefinedRoot& root : kRoots)
        RegOverridePredefKey(root.key, nullptr);
}
