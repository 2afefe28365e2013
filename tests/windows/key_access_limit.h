// Denies a test key some rights through its security descriptor, for the tests under Wine.
#pragma once

#include "platform/windows_api.h"
#include "registrar/registry_key.h"

#include <string>

// Gives a key a DACL that grants Everyone only the rights given (none: every open is denied,
// but the owner may still change the DACL), and the full-access DACL back when it goes.
class KeyAccessLimit {
public:
    KeyAccessLimit(HKEY parent, const std::string& path, DWORD allowed)
        : parent(parent), path(path)
    {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
        InitializeAcl(reinterpret_cast<ACL*>(aclBytes), sizeof(aclBytes), ACL_REVISION);
        if (allowed != 0)
            AddAccessAllowedAce(reinterpret_cast<ACL*>(aclBytes), ACL_REVISION, allowed, everyone);
        FreeSid(everyone);
        SetDacl(reinterpret_cast<ACL*>(aclBytes));
    }
    KeyAccessLimit(const KeyAccessLimit&) = delete;
    KeyAccessLimit& operator=(const KeyAccessLimit&) = delete;
    ~KeyAccessLimit() { SetDacl(nullptr); }

    LONG result = ERROR_SUCCESS;

private:
    void SetDacl(ACL* acl)
    {
        CRegistryKey key;
        result = key.Open(parent, path.c_str(), WRITE_DAC);
        if (result != ERROR_SUCCESS)
            return;
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
        result = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor);
    }

    HKEY parent;
    std::string path;
    alignas(4) BYTE aclBytes[256];
};
