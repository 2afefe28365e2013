#include "tools/nuvractl/type_library_file.h"

#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "module/scoped_bstr.h"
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

// TypeLib\{guid}\major.minor\locale\win32 (or win64), the numbers in hexadecimal as the system
// writes them.
HRESULT RemovePlatformEntry(const LibraryIdentity& identity)
{
    wchar_t numbers[40] = {};
    wsprintfW(numbers, L"\\%x.%x\\%lx\\", identity.majorVersion, identity.minorVersion,
              static_cast<unsigned long>(identity.locale));
    const wchar_t* platform = identity.platform == SYS_WIN64 ? L"win64" : L"win32";
    const std::wstring path = L"TypeLib\\" + GuidText(identity.guid) + numbers + platform;
    const LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return HRESULT_FROM_WIN32(result);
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
    ScopedBstr registered;
    const HRESULT hr = QueryPathOfRegTypeLib(identity.guid, identity.majorVersion,
                                             identity.minorVersion, identity.locale,
                                             registered.Out());
    if (SUCCEEDED(hr) && registered.Get() != nullptr)
        path->assign(registered.Get());  // up to the first NUL, whatever length it records
    return hr;
}

std::string LibraryName(const LibraryIdentity& identity)
{
    return ToUtf8(GuidText(identity.guid)) + " " + std::to_string(identity.majorVersion) + "." +
           std::to_string(identity.minorVersion);
}
