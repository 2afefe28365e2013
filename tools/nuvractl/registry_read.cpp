#include "tools/nuvractl/registry_read.h"

#include <vector>

namespace {

class OpenKey {
public:
    OpenKey(HKEY root, const std::wstring& path, REGSAM view)
        : error(RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &handle))
    {
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey()
    {
        if (error == ERROR_SUCCESS)
            RegCloseKey(handle);
    }

    bool IsOpen() const { return error == ERROR_SUCCESS; }
    HKEY Handle() const { return handle; }

private:
    HKEY handle = nullptr;
    LONG error;
};

}  // namespace

bool ClassesKeyExists(const std::wstring& path, REGSAM view)
{
    return OpenKey(HKEY_CLASSES_ROOT, path, view).IsOpen();
}

bool ReadClassesString(const std::wstring& path, const wchar_t* name, std::wstring* text,
                       REGSAM view)
{
    const OpenKey key(HKEY_CLASSES_ROOT, path, view);
    if (!key.IsOpen())
        return false;
    // REG_EXPAND_SZ values come back expanded, as REG_SZ.
    const DWORD kinds = RRF_RT_REG_SZ;
    DWORD bytes = 0;
    if (RegGetValueW(key.Handle(), nullptr, name, kinds, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
    bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegGetValueW(key.Handle(), nullptr, name, kinds, nullptr, data.data(), &bytes) !=
        ERROR_SUCCESS)
        return false;
    text->assign(data.data());
    return true;
}

bool ClassesKeyExistsInOtherView(const std::wstring& path)
{
    if (!RunsOn64BitWindows())
        return false;
    const std::wstring below = L"Software\\Classes\\" + path;
    return OpenKey(HKEY_LOCAL_MACHINE, below, kOtherView).IsOpen() ||
           OpenKey(HKEY_CURRENT_USER, below, kOtherView).IsOpen();
}

bool RunsOn64BitWindows()
{
#if defined(_WIN64)
    return true;
#else
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}
