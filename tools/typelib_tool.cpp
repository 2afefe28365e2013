// typelib_tool register|unregister PATH: registers or withdraws the type library that a module
// or .tlb file carries, which the DLL's own exports leave alone.
#include "platform/windows_api.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring Widen(const char* text)
{
    // With -1 as the input length the count includes the closing null: "a.tlb" gives 6.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // A failed conversion gives length 0. One null character is kept so that &wide[0] is valid,
    // the second call then writes nothing, and c_str() yields an empty path.
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    return wide;
}

HRESULT Register(const std::wstring& path)
{
    ITypeLib* library = nullptr;
    // REGKIND_REGISTER makes loading do the registration, so the returned library is only
    // released.
    const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &library);
    if (SUCCEEDED(hr))
        library->Release();
    return hr;
}

HRESULT Unregister(const std::wstring& path)
{
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without registering it, which would otherwise happen just
    // before the removal.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (SUCCEEDED(hr)) {
        // The registration is found by the identity read from the file itself. The attributes
        // belong to the library, so they are used first, then given back, and the library is
        // released last.
        hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                               attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return hr;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool registering = argc == 3 && std::strcmp(argv[1], "register") == 0;
    const bool unregistering = argc == 3 && std::strcmp(argv[1], "unregister") == 0;
    if (!registering && !unregistering) {
        std::printf("usage: typelib_tool register|unregister PATH\n");
        return 2;
    }
    const std::wstring path = Widen(argv[2]);
    const HRESULT hr = registering ? Register(path) : Unregister(path);
    std::printf("%s type library of %s: 0x%08lX\n", registering ? "register" : "unregister",
                argv[2], static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? 0 : 1;
}
