// The interface keys of the other registry view, kept as they were across a scratch
// registration. Registering a type library also writes each interface's key in the other view
// (Wine does it in both directions), and that write does not go through the predefined keys, so
// redirecting them does not catch it: without this, nuvractl manifest from one build would leave
// keys behind, or hand the other build's interfaces to the type-library marshaler.
#pragma once

#include "registrar/registry_key.h"

#include "platform/windows_api.h"

#include <string>
#include <vector>

class OtherViewInterfaces {
public:
    // Records the keys of the library's interfaces (none for a null library); call it before the predefined keys are
    // redirected, which would hide the real ones.
    explicit OtherViewInterfaces(ITypeLib* library);
    OtherViewInterfaces(const OtherViewInterfaces&) = delete;
    OtherViewInterfaces& operator=(const OtherViewInterfaces&) = delete;
    // Puts each key back: removed when it was absent, its old tree when it was there.
    ~OtherViewInterfaces();

private:
    struct KeptInterface {
        std::wstring keyName;  // "Interface\{IID}"
        bool existed;
        CRegistryKey copy;     // the old tree, below the scratch key
    };

    void Keep(const GUID& interfaceId);
    void RemoveInOtherView(const std::wstring& keyName);

    CRegistryKey classes;  // HKLM\Software\Classes of the other view
    std::wstring copiesPath;
    CRegistryKey copies;
    std::vector<KeptInterface> kept;
};
