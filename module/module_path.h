// The file a loaded module came from, in the ANSI code page, as registration names it.
#pragma once

#include "platform/windows_api.h"

// path holds at least MAX_PATH bytes; length receives the path's length without its NUL. A path
// that does not fit in MAX_PATH bytes with its NUL is refused rather than cut. A path that the
// ANSI code page cannot hold is given in its short form when that one converts, and otherwise
// refused with HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION): a registry value must never
// name a file with substituted characters.
HRESULT GetModulePath(HINSTANCE module, char* path, DWORD* length) noexcept;
