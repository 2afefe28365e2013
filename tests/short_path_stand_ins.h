// Stand-ins for GetShortPathNameW, patched into a module's import table: for the paths that Wine,
// which always has short names, never shows.
#pragma once

#include "platform/windows_api.h"

// As a path without a short form answers.
inline DWORD WINAPI NoShortPathName(const wchar_t*, wchar_t*, DWORD)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// As a volume without short names answers: the long path again.
inline DWORD WINAPI LongPathAsShortName(const wchar_t* path, wchar_t* shortPath, DWORD characters)
{
    const DWORD length = static_cast<DWORD>(lstrlenW(path));
    if (length >= characters)
        return length + 1;
    lstrcpyW(shortPath, path);
    return length;
}
