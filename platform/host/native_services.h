// What the host layer asks of the system it runs on: the ANSI code page and code page conversion. One implementation for POSIX, one for Windows.
#pragma once

#include "platform/host/host_api.h"

#include <string>

UINT NativeAnsiCodePage();
// False when the system has no converter for the code page. Bytes or characters that the code
// page cannot carry become a substitute, as the Windows conversions make them.
bool NativeDecode(UINT codePage, const char* text, size_t bytes, std::wstring& wide);
bool NativeEncode(UINT codePage, const wchar_t* wide, size_t characters, std::string& text);
