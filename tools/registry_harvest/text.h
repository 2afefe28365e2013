// The harvest's output text, in UTF-8; its command line is widened by common/wide_text.h.
#pragma once

#include <string>

std::string Utf8(const std::wstring& text);
