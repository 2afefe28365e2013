// What the host layer asks of the system it runs on: the ANSI code page and code page
// conversion. One implementation for POSIX (iconv), one for Windows (the system's own). Plain
// types only, so that the Windows one can include the SDK beside it.
#pragma once

#include <cstddef>
#include <string>

unsigned NativeAnsiCodePage();
// False when the system has no converter for the code page. Bytes or characters that the code
// page cannot carry become a substitute, as the Windows conversions make them.
bool NativeDecode(unsigned codePage, const char* text, size_t bytes, std::wstring& wide);
bool NativeEncode(unsigned codePage, const wchar_t* wide, size_t characters, std::string& text);
// Each character to its upper case, one for one, as the registry compares names.
void NativeUpcase(std::wstring& wide);
