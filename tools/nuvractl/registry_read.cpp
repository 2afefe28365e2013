#include "tools/nuvractl/registry_read.h"

#include "registrar/registry_key.h"

#include <vector>

namespace {

// The key at path, opened for reading in the given registry view; no key when it will not open.
CRegistryKey OpenForReading(HKEY root, const std::wstring& path, REGSAM view)
{
    CRegistryKey key;
    RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Out());
    return key;
}

}  // namespace

bool ClassesKeyExists(const std::wstring& path, REGSAM view)
{
    return OpenForReading(HKEY_CLASSES_ROOT, path, view).Get() != nullptr;
}

bool ReadRegistryString(HKEY root, const std::wstring& path, const wchar_t* name,
                        std::wstring* text, REGSAM view)
{
    const CRegistryKey key = OpenForReading(root, path, view);
    if (key.Get() == nullptr)
        return false;
    // REG_EXPAND_SZ values come back expanded, as REG_SZ.
    const DWORD kinds = RRF_RT_REG_SZ;
    DWORD bytes = 0;
    LONG rc = RegGetValueW(key.Get(), nullptr, name, kinds, nullptr, nullptr, &bytes);
    std::vector<wchar_t> data;
    // The size asked for again when the value grew between the two reads.
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        rc = RegGetValueW(key.Get(), nullptr, name, kinds, nullptr, data.data(), &bytes);
        if (rc == ERROR_SUCCESS) {
            text->assign(data.data());
            return true;
        }
    }
    return false;
}

bool ReadClassesString(const std::wstring& path, const wchar_t* name, std::wstring* text,
                       REGSAM view)
{
    return ReadRegistryString(HKEY_CLASSES_ROOT, path, name, text, view);
}

bool ClassesKeyExistsInOtherView(const std::wstring& path)
{
    if (!RunsOn64BitWindows())
        return false;
    const std::wstring below = L"Software\\Classes\\" + path;
    return OpenForReading(HKEY_LOCAL_MACHINE, below, kOtherView).Get() != nullptr ||
           OpenForReading(HKEY_CURRENT_USER, below, kOtherView).Get() != nullptr;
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
