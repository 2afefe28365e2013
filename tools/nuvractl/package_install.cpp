#include "tools/nuvractl/package_install.h"

#include "tools/nuvractl/paths.h"

#include "platform/installer_api.h"

namespace {

// The package's upgrade code never changes, and its DLL component's id neither (package/nuvra.wxs).
const wchar_t kUpgradeCode[] = L"{838A309F-6E7C-4F66-9EEF-FA322A54D040}";
const wchar_t kDllComponent[] = L"{22635901-4141-4331-B428-8789D6EC65B2}";

}  // namespace

std::wstring PackageThatInstalled(const std::wstring& dllPath)
{
    if (dllPath.empty())
        return std::wstring();
    wchar_t productCode[39] = {};
    for (DWORD index = 0;
         MsiEnumRelatedProductsW(kUpgradeCode, 0, index, productCode) == ERROR_SUCCESS; ++index) {
        wchar_t installed[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        if (MsiGetComponentPathW(productCode, kDllComponent, installed, &length) ==
                INSTALLSTATE_LOCAL &&
            IsSamePath(installed, dllPath))
            return productCode;
    }
    return std::wstring();
}
