#include "tools/nuvractl/registry_removal.h"

#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/text.h"

namespace {

class WritableKey {
public:
    WritableKey(const std::wstring& path, REGSAM view)
        : error(RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0,
                              KEY_READ | KEY_WRITE | DELETE | view, &handle))
    {
    }
    WritableKey(const WritableKey&) = delete;
    WritableKey& operator=(const WritableKey&) = delete;
    ~WritableKey()
    {
        if (error == ERROR_SUCCESS)
            RegCloseKey(handle);
    }

    HKEY handle = nullptr;
    LONG error;
};

}  // namespace

LONG RemoveClassesTree(const std::wstring& path, REGSAM view)
{
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring parentPath = slash == std::wstring::npos ? L"" : path.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const WritableKey parent(parentPath, view);
    if (parent.error != ERROR_SUCCESS)
        return parent.error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : parent.error;
    LONG error = RegDeleteTreeW(parent.handle, name.c_str());
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return error;
    // Some systems empty the key and leave it.
    error = RegDeleteKeyExW(parent.handle, name.c_str(), view, 0);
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
