#include "tools/nuvractl/paths.h"

#include "common/kernel_handle.h"
#include "common/module_file.h"
#include "platform/windows_api.h"

#include <vector>

namespace {

// Long enough for any path the system hands out, prefixed or not.
constexpr DWORD kPathCharacters = 32768;

std::wstring CanonicalForm(const std::wstring& path)
{
    const std::wstring full = FullPath(WithoutLongPathPrefix(path));
    std::vector<wchar_t> longForm(kPathCharacters);
    const DWORD length = GetLongPathNameW(full.c_str(), longForm.data(), kPathCharacters);
    // The call fails for a file that does not exist, for example; the full path is then compared
    // as it is.
    if (length == 0 || length >= kPathCharacters)
        return full;
    return std::wstring(longForm.data(), length);
}

}  // namespace

std::wstring DllBesideProgram()
{
    std::wstring folder = ModuleFileName(nullptr);
    folder.erase(folder.find_last_of(L"\\/") + 1);  // npos + 1 erases everything
    return folder + L"nuvra.dll";
}

std::wstring FullPath(const std::wstring& path)
{
    std::vector<wchar_t> full(kPathCharacters);
    const DWORD length = GetFullPathNameW(path.c_str(), kPathCharacters, full.data(), nullptr);
    // 0 is a failure; a length at or above the buffer size is the size needed, with no path in the
    // buffer.
    if (length == 0 || length >= kPathCharacters)
        return path;
    return std::wstring(full.data(), length);
}

std::wstring WithoutLongPathPrefix(const std::wstring& path)
{
    // Tested before the shorter prefix, which it also starts with. For "\\?\UNC\server\share",
    // substr(7) is "\server\share", and the added backslash makes "\\server\share".
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\" + path.substr(7);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// The folders of the loader's search that are the same for every client: the system folders,
// then PATH. A client's own folder and its current folder come first in its own search, but
// nuvractl's are not the clients'.
std::wstring SharedSearchPath()
{
    std::vector<wchar_t> folder(kPathCharacters);
    std::wstring path;
    UINT length = GetSystemDirectoryW(folder.data(), kPathCharacters);
    if (length != 0 && length < kPathCharacters)
        path.append(folder.data(), length).append(L";");
    length = GetWindowsDirectoryW(folder.data(), kPathCharacters);
    if (length != 0 && length < kPathCharacters)
        path.append(folder.data(), length).append(L";");
    const DWORD pathLength = GetEnvironmentVariableW(L"PATH", folder.data(), kPathCharacters);
    if (pathLength != 0 && pathLength < kPathCharacters)
        path.append(folder.data(), pathLength);
    return path;
}

std::wstring WithoutQuotes(const std::wstring& value)
{
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::wstring ServerFileAsLoaderFinds(const std::wstring& value)
{
    const std::wstring file = WithoutQuotes(value);
    if (!IsBareFileName(file))
        return file;
    const std::wstring searchPath = SharedSearchPath();
    std::vector<wchar_t> found(kPathCharacters);
    const DWORD length =
        SearchPathW(searchPath.c_str(), file.c_str(), nullptr, kPathCharacters, found.data(), nullptr);
    if (length == 0 || length >= kPathCharacters)
        return std::wstring();
    return std::wstring(found.data(), length);
}

bool IsBareFileName(const std::wstring& value)
{
    const std::wstring file = WithoutQuotes(value);
    return !file.empty() && file.find_first_of(L"\\/:") == std::wstring::npos;
}

bool IsSamePath(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(CanonicalForm(a).c_str(), CanonicalForm(b).c_str()) == 0;
}

namespace {

// The identity of the file at path; false when it does not open.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* information)
{
    // No access rights: the identity is readable even while another program has the file open.
    const FileHandle file(CreateFileW(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr));
    return file.IsOpen() && GetFileInformationByHandle(file.Get(), information) != FALSE;
}

}  // namespace

bool IsSameFile(const std::wstring& a, const std::wstring& b)
{
    BY_HANDLE_FILE_INFORMATION first = {};
    BY_HANDLE_FILE_INFORMATION second = {};
    return FileIdentity(a, &first) && FileIdentity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}
