#include "tools/nuvractl/package_install.h"

#include "tools/nuvractl/paths.h"

#include "platform/installer_api.h"

namespace {

// The packages' upgrade codes never change, and their DLL components' ids neither
// (package/nuvra.wxs, package/nuvra_x64.wxs): the x64 package carries the 32-bit package's DLL
// component, and a component of its own for the 64-bit DLL.
struct PackagedDll {
    const wchar_t* upgradeCode;
    const wchar_t* component;
};
constexpr wchar_t kUpgradeCode32[] = L"{838A309F-6E7C-4F66-9EEF-FA322A54D040}";
constexpr wchar_t kUpgradeCodeX64[] = L"{5B0E2C61-3F7A-4E59-9D0B-7C3A1E4F2D86}";
constexpr wchar_t kDllComponent32[] = L"{22635901-4141-4331-B428-8789D6EC65B2}";
constexpr wchar_t kDllComponent64[] = L"{E4B19C72-5D3A-4F08-9B6E-2A7C8D1F5E93}";
constexpr PackagedDll kPackagedDlls[] = {
    {kUpgradeCode32, kDllComponent32},
    {kUpgradeCodeX64, kDllComponent32},
    {kUpgradeCodeX64, kDllComponent64},
};

}  // namespace

std::wstring PackageThatInstalled(const std::wstring& dllPath)
{
    if (dllPath.empty())
        return std::wstring();
    for (const PackagedDll& packaged : kPackagedDlls) {
        wchar_t productCode[39] = {};
        for (DWORD index = 0; MsiEnumRelatedProductsW(packaged.upgradeCode, 0, index,
                                                      productCode) == ERROR_SUCCESS;
             ++index) {
            wchar_t installed[MAX_PATH] = {};
            DWORD length = MAX_PATH;
            if (MsiGetComponentPathW(productCode, packaged.component, installed, &length) ==
                    INSTALLSTATE_LOCAL &&
                IsSamePath(installed, dllPath))
                return productCode;
        }
    }
    return std::wstring();
}
