#include "tools/nuvractl/type_library_file.h"

#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "module/scoped_bstr.h"
#include "tools/nuvractl/text.h"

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
