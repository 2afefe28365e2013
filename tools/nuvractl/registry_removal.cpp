#include "tools/nuvractl/registry_removal.h"

#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/text.h"

#include "registrar/registry_key.h"

LONG RemoveClassesTree(const std::wstring& path, REGSAM view)
{
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring parentPath = slash == std::wstring::npos ? L"" : path.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    CRegistryKey parent;
    LONG error = RegOpenKeyExW(HKEY_CLASSES_ROOT, parentPath.c_str(), 0,
                               KEY_READ | KEY_WRITE | DELETE | view, parent.Out());
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    error = RegDeleteTreeW(parent.Get(), name.c_str());
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return error;
    // Some systems empty the key and leave it.
    error = RegDeleteKeyExW(parent.Get(), name.c_str(), view, 0);
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

std::vector<std::wstring> NuvraKeyPaths()
{
    return {L"CLSID\\" + GuidText(CLSID_QelAutoUpdate),
            kProgId,
            kIndependentProgId,
            L"Interface\\" + GuidText(IID_IQelAutoUpdate),
            L"CLSID\\" + GuidText(ProxyStubClassId()),
            L"TypeLib\\" + GuidText(LIBID_NUVRALib)};
}

std::vector<std::wstring> NuvraKeysPresent(REGSAM view)
{
    std::vector<std::wstring> present;
    for (const std::wstring& path : NuvraKeyPaths()) {
        if (ClassesKeyExists(path, view))
            present.push_back(L"HKCR\\" + path);
    }
    return present;
}
