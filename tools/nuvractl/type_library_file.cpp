#include "tools/nuvractl/type_library_file.h"

#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "registrar/registry_key.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/text.h"

#include "interface/identifiers.h"

namespace {

HRESULT LoadAndIdentify(const std::wstring& path, REGKIND kind, LibraryIdentity* identity)
{
    ComRef<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(path.c_str(), kind, library.Out());
    if (FAILED(hr))
        return hr;
    ScopedLibAttr attributes(library.Get());
    if (FAILED(attributes.result))
        return attributes.result;
    identity->guid = attributes->guid;
    identity->majorVersion = attributes->wMajorVerNum;
    identity->minorVersion = attributes->wMinorVerNum;
    identity->locale = attributes->lcid;
    identity->platform = attributes->syskind;
    return S_OK;
}

// Whether the version key holds anything but FLAGS, HELPDIR and locale keys without a platform
// entry: what another registration of the library still needs.
bool VersionKeyServesAPlatform(const std::wstring& versionPath)
{
    CRegistryKey version;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, versionPath.c_str(), 0, KEY_READ, version.Out()) !=
        ERROR_SUCCESS)
        return false;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = ARRAYSIZE(name);
        const LONG result = RegEnumKeyExW(version.Get(), index, name, &length, nullptr, nullptr,
                                          nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return false;
        if (result != ERROR_SUCCESS)
            return true;  // unreadable: keep it
        if (lstrcmpiW(name, L"FLAGS") == 0 || lstrcmpiW(name, L"HELPDIR") == 0)
            continue;
        CRegistryKey locale;
        DWORD platforms = 0;
        if (RegOpenKeyExW(version.Get(), name, 0, KEY_READ, locale.Out()) != ERROR_SUCCESS ||
            locale.QuerySubKeyCount(&platforms) != ERROR_SUCCESS || platforms != 0)
            return true;
    }
}

std::wstring VersionKeyPath(const LibraryIdentity& identity)
{
    wchar_t numbers[40] = {};
    wsprintfW(numbers, L"\\%x.%x", identity.majorVersion, identity.minorVersion);
    return L"TypeLib\\" + GuidText(identity.guid) + numbers;
}

// TypeLib\{guid}\major.minor\locale\win32 (or win64), the numbers in hexadecimal as the system
// writes them.
std::wstring PlatformEntryPath(const LibraryIdentity& identity)
{
    wchar_t locale[16] = {};
    wsprintfW(locale, L"\\%lx\\", static_cast<unsigned long>(identity.locale));
    return VersionKeyPath(identity) + locale + (identity.platform == SYS_WIN64 ? L"win64" : L"win32");
}

// The version key goes with the last platform entry: left, it would name a library that no
// platform registers.
HRESULT RemovePlatformEntry(const LibraryIdentity& identity)
{
    const std::wstring library = L"TypeLib\\" + GuidText(identity.guid);
    const std::wstring version = VersionKeyPath(identity);
    LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, PlatformEntryPath(identity).c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        return HRESULT_FROM_WIN32(result);
    if (VersionKeyServesAPlatform(version))
        return S_OK;
    result = RegDeleteTreeW(HKEY_CLASSES_ROOT, version.c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        return HRESULT_FROM_WIN32(result);
    // Fails, and the key stays, while another version is there.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, library.c_str());
    return S_OK;
}

}  // namespace

HRESULT RegisterTypeLibraryOf(const std::wstring& path, LibraryIdentity* identity)
{
    return LoadAndIdentify(path, REGKIND_REGISTER, identity);
}

HRESULT ReadTypeLibraryOf(const std::wstring& path, LibraryIdentity* identity)
{
    return LoadAndIdentify(path, REGKIND_NONE, identity);
}

HRESULT UnregisterTypeLibrary(const LibraryIdentity& identity)
{
    // While the other architecture's build still serves the class, its clients need the shared
    // library key and the interface keys: UnRegisterTypeLib would clear the interface in both
    // views, so only this platform's entry of the library goes.
    if (ClassesKeyExistsInOtherView(L"CLSID\\" + GuidText(CLSID_QelAutoUpdate)))
        return RemovePlatformEntry(identity);
    return UnRegisterTypeLib(identity.guid, identity.majorVersion, identity.minorVersion,
                             identity.locale, identity.platform);
}

HRESULT RegisteredTypeLibraryPath(const LibraryIdentity& identity, std::wstring* path)
{
    // Read from the platform's own entry: QueryPathOfRegTypeLib of a 64-bit process answers
    // with the win32 entry when there is no win64 one.
    std::wstring registered;
    if (!ReadClassesString(PlatformEntryPath(identity), nullptr, &registered))
        return TYPE_E_LIBNOTREGISTERED;
    path->assign(registered.c_str());  // up to the first NUL, whatever length it records
    return S_OK;
}

const char* PlatformName(SYSKIND platform)
{
    return platform == SYS_WIN64 ? "win64" : "win32";
}

std::string LibraryName(const LibraryIdentity& identity)
{
    return ToUtf8(GuidText(identity.guid)) + " " + std::to_string(identity.majorVersion) + "." +
           std::to_string(identity.minorVersion);
}
