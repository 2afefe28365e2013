// Writing the report: a console gets wide text, which it shows whatever its code page; a file or
// a pipe gets the UTF-8 bytes.
#pragma once

#include <cstdio>
#include <string>

// stream is stdout or stderr; the text is UTF-8 and written whole, then flushed, so that lines
// of both streams reach a reader of both in the order they were written.
void WriteText(FILE* stream, const std::string& text);
