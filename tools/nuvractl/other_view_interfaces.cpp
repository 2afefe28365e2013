#include "tools/nuvractl/other_view_interfaces.h"

#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/text.h"

#include "module/com_ref.h"
#include "module/lent_type_blocks.h"

OtherViewInterfaces::OtherViewInterfaces(ITypeLib* library)
{
    if (library == nullptr)
        return;
    // When this open fails, nothing is kept and copiesPath stays empty, so the destructor changes
    // nothing.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_ALL_ACCESS | kOtherView,
                      classes.Out()) != ERROR_SUCCESS)
        return;
    copiesPath = L"Software\\nuvractl-other-view-" + std::to_wstring(GetCurrentProcessId());
    // A tree left by an earlier process with the same id would otherwise be opened by the create
    // call below, and its values would mix with the new copies.
    RegDeleteTreeW(HKEY_CURRENT_USER, copiesPath.c_str());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, copiesPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, copies.Out(), nullptr) != ERROR_SUCCESS)
        return;
    const UINT count = library->GetTypeInfoCount();
    for (UINT index = 0; index < count; ++index) {
        ComRef<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(index, info.Out())))
            continue;
        const ScopedTypeAttr attributes(info.Get());
        if (FAILED(attributes.result))
            continue;
        const TYPEKIND kind = attributes->typekind;
        if (kind == TKIND_INTERFACE || kind == TKIND_DISPATCH)
            Keep(attributes->guid);
    }
}

void OtherViewInterfaces::Keep(const GUID& interfaceId)
{
    KeptInterface entry;
    entry.keyName = L"Interface\\" + GuidText(interfaceId);
    CRegistryKey old;
    entry.existed = RegOpenKeyExW(classes.Get(), entry.keyName.c_str(), 0, KEY_READ | kOtherView,
                                  old.Out()) == ERROR_SUCCESS;
    if (entry.existed) {
        const std::wstring copyName = GuidText(interfaceId);
        if (RegCreateKeyExW(copies.Get(), copyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, entry.copy.Out(), nullptr) != ERROR_SUCCESS ||
            RegCopyTreeW(old.Get(), nullptr, entry.copy.Get()) != ERROR_SUCCESS)
            return;  // a key that cannot be kept is left alone afterwards too
    }
    kept.push_back(std::move(entry));
}

// Every call below the other view's Classes key names the view again: from a 32-bit process a
// path below the 64-bit Classes key is otherwise redirected into Wow6432Node, as from the
// predefined keys. RegDeleteTreeW takes no view, so it only empties a key opened in the view.
void OtherViewInterfaces::RemoveInOtherView(const std::wstring& keyName)
{
    {
        CRegistryKey key;
        if (RegOpenKeyExW(classes.Get(), keyName.c_str(), 0, KEY_ALL_ACCESS | kOtherView,
                          key.Out()) != ERROR_SUCCESS)
            return;
        RegDeleteTreeW(key.Get(), nullptr);
    }
    RegDeleteKeyExW(classes.Get(), keyName.c_str(), kOtherView, 0);
}

OtherViewInterfaces::~OtherViewInterfaces()
{
    for (KeptInterface& entry : kept) {
        RemoveInOtherView(entry.keyName);
        if (!entry.existed)
            continue;
        CRegistryKey restored;
        if (RegCreateKeyExW(classes.Get(), entry.keyName.c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | kOtherView, nullptr, restored.Out(),
                            nullptr) == ERROR_SUCCESS)
            RegCopyTreeW(entry.copy.Get(), nullptr, restored.Get());
    }
    for (KeptInterface& entry : kept)
        entry.copy.Close();
    copies.Close();
    if (!copiesPath.empty())
        RegDeleteTreeW(HKEY_CURRENT_USER, copiesPath.c_str());
}
