// The harvest's text: UTF-8 in its output, the ANSI code page on its command line.
#pragma once

#include <string>

std::string Utf8(const std::wstring& text);
std::wstring Widen(const char* text);
