// A module's file as the tools read it: the wide path of a loaded module, and the file version
// that a file's version resource gives. Reading the version needs the program to link version.
#pragma once

#include "platform/windows_api.h"

#include <string>
#include <vector>

// The full path of a loaded module, the program's own for a null handle; empty when it cannot be
// read whole. The buffer holds the longest path the system hands out, prefixed or not.
inline std::wstring ModuleFileName(HMODULE module)
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    // A path cut to the buffer comes back as long as the buffer.
    return std::wstring(path.data(), length < path.size() ? length : 0);
}

// The file version of the version resource's fixed block, its four numbers as a.b.c.d. On a
// failure version is left as it was, and the HRESULT says why: the system's error for a file that
// does not open or has no version resource, ERROR_INVALID_DATA for a resource without the fixed
// block.
inline HRESULT ReadFileVersion(const std::wstring& path, std::wstring* version)
{
    // The system's error, or the resource's absence where it names none.
    const auto lastError = [] {
        const DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_RESOURCE_TYPE_NOT_FOUND);
    };
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return lastError();
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return lastError();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    wchar_t rootBlock[] = L"\\";
    if (!VerQueryValueW(block.data(), rootBlock, reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    const DWORD parts[] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    std::wstring text;
    for (const DWORD part : parts)
        text += (text.empty() ? L"" : L".") + std::to_wstring(part);
    *version = text;
    return S_OK;
}
