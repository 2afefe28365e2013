#include "tools/registry_harvest/predefined_key_redirect.h"

#include "tools/registry_harvest/failure.h"

const PredefinedKey kPredefinedKeys[kPredefinedKeyCount] = {
    {HKEY_CLASSES_ROOT, "HKCR"},
    {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_CURRENT_USER, "HKCU"},
    {HKEY_USERS, "HKU"},
};

PredefinedKeyRedirect::PredefinedKeyRedirect()
{
    scratchPath = L"Software\\nuvra-harvest-" + std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, scratchPath.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, scratch.Out(), nullptr);
    if (rc != ERROR_SUCCESS)
        throw Failure{"cannot make the scratch key", HRESULT_FROM_WIN32(rc)};
    for (size_t index = 0; index < kPredefinedKeyCount; ++index) {
        rc = RegCreateKeyExA(scratch.Get(), kPredefinedKeys[index].name, 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, standIns[index].Out(), nullptr);
        if (rc != ERROR_SUCCESS)
            throw Failure{"cannot make the scratch key", HRESULT_FROM_WIN32(rc)};
    }
    for (size_t index = 0; index < kPredefinedKeyCount; ++index) {
        rc = RegOverridePredefKey(kPredefinedKeys[index].root, standIns[index].Get());
        if (rc != ERROR_SUCCESS)
            throw Failure{std::string("cannot redirect ") + kPredefinedKeys[index].name,
                          HRESULT_FROM_WIN32(rc)};
    }
}

PredefinedKeyRedirect::~PredefinedKeyRedirect()
{
    // The scratch path lies below HKEY_CURRENT_USER: the real root must be back before the delete
    // can find it.
    Restore();
    RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
}

void PredefinedKeyRedirect::Restore()
{
    for (const PredefinedKey& root : kPredefinedKeys)
        RegOverridePredefKey(root.root, nullptr);
}

void PredefinedKeyRedirect::Write(DumpWriter& writer)
{
    for (size_t index = 0; index < kPredefinedKeyCount; ++index) {
        DWORD subKeys = 0, values = 0;
        RegQueryInfoKeyW(standIns[index].Get(), nullptr, nullptr, nullptr, &subKeys,
                         nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
        if (subKeys + values != 0)
            writer.Tree(standIns[index].Get(), kPredefinedKeys[index].name);
    }
}
