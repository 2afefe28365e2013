// The file a loaded module came from, in the ANSI code page, as registration names it.
#pragma once

#include "platform/windows_api.h"

// path holds at least MAX_PATH bytes; length receives the path's length without its NUL. A path
// that fills the MAX_PATH bytes is refused rather than cut: it arrives without its NUL.
HRESULT GetModulePath(HINSTANCE module, char* path, DWORD* length) noexcept;
