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

// A key missing from this list is neither noted before a registration nor taken back or reported
// by way of it, so a new registered key has to be added here.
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

namespace {

#if defined(_WIN64)
constexpr wchar_t kOwnPlatform[] = L"win64";
#else
constexpr wchar_t kOwnPlatform[] = L"win32";
#endif

// The names of a key's sub-keys; none when it will not open.
std::vector<std::wstring> SubKeyNames(const std::wstring& path)
{
    std::vector<std::wstring> names;
    CRegistryKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | kClientView, key.Out()) !=
        ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

// A locale key is named by the locale's number in hexadecimal; FLAGS and HELPDIR sit beside it.
bool IsLocaleKeyName(const std::wstring& name)
{
    return !name.empty() && name.find_first_not_of(L"0123456789abcdefABCDEF") == std::wstring::npos;
}

}  // namespace

PlatformEntriesRemoval RemoveOwnTypeLibraryEntries()
{
    PlatformEntriesRemoval removal;
    const std::wstring library = L"TypeLib\\" + GuidText(LIBID_NUVRALib);
    const std::wstring version = library + L"\\" + std::to_wstring(kLibraryMajorVersion) + L"." +
                                 std::to_wstring(kLibraryMinorVersion);
    bool versionKeepsEntries = false;
    for (const std::wstring& locale : SubKeyNames(version)) {
        if (!IsLocaleKeyName(locale))
            continue;
        const std::wstring localePath = version + L"\\" + locale;
        bool localeKeepsEntries = false;
        for (const std::wstring& platform : SubKeyNames(localePath)) {
            if (_wcsicmp(platform.c_str(), kOwnPlatform) != 0) {
                localeKeepsEntries = true;
                continue;
            }
            const std::wstring entry = localePath + L"\\" + platform;
            removal.error = RemoveClassesTree(entry);
            if (removal.error != ERROR_SUCCESS)
                return removal;
            removal.removed.push_back(entry);
        }
        // An emptied locale key would make the library look registered for that locale.
        if (!localeKeepsEntries && (removal.error = RemoveClassesTree(localePath)) != ERROR_SUCCESS)
            return removal;
        versionKeepsEntries = versionKeepsEntries || localeKeepsEntries;
    }
    // The version's FLAGS and HELPDIR go with its last entry.
    if (!versionKeepsEntries && (removal.error = RemoveClassesTree(version)) != ERROR_SUCCESS)
        return removal;
    // Another version of the library keeps the key too.
    removal.otherEntriesRemain = !SubKeyNames(library).empty();
    if (!removal.otherEntriesRemain)
        removal.error = RemoveClassesTree(library);
    return removal;
}
