#include "module/entry/proxy_stub_take_back.h"

#include "registrar/registry_key.h"

namespace {

// Only a key that is surely absent counts as absent: a key that could not be read for another
// reason is kept, never removed.
bool IsSurelyAbsent(const char* parent, const char* name)
{
    CRegistryKey parentKey;
    const LONG opened = parentKey.Open(HKEY_CLASSES_ROOT, parent, KEY_READ);
    if (opened != ERROR_SUCCESS)
        return opened == ERROR_FILE_NOT_FOUND;
    CRegistryKey key;
    return key.Open(parentKey.Get(), name, KEY_READ) == ERROR_FILE_NOT_FOUND;
}

}  // namespace

ProxyStubKeysBefore::ProxyStubKeysBefore(const IID& proxyStubClassId)
{
    wchar_t wideText[40] = {};
    if (StringFromGUID2(proxyStubClassId, wideText, 40) == 0)
        return;  // nothing noted as absent: nothing will be removed
    // A GUID's text is ASCII.
    for (int i = 0; wideText[i] != L'\0'; ++i)
        guidText[i] = static_cast<char>(wideText[i]);
    for (NotedKey& key : keys)
        key.existed = !IsSurelyAbsent(key.parent, guidText);
}

void ProxyStubKeysBefore::RemoveKeysMadeSince() const
{
    for (const NotedKey& key : keys) {
        if (key.existed)
            continue;
        CRegistryKey parentKey;
        if (parentKey.Open(HKEY_CLASSES_ROOT, key.parent, KEY_READ | KEY_WRITE) == ERROR_SUCCESS)
            parentKey.DeleteKeyTree(guidText);
    }
}
