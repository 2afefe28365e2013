// What regscript asks of the system beyond the host layer: its command line as wide text, and
// a whole file by a wide path, with what went wrong in words. One implementation for POSIX, one
// for Windows (the wide command line and file functions, so that any path opens). Plain types
// only, so that the Windows one can include the SDK beside it.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name.
std::vector<std::wstring> NativeArguments(int argc, char** argv);

enum class FileRead { Read, Missing, Folder, Unreadable };

// The file's bytes; for anything but Read, detail says why in words.
FileRead NativeReadFile(const std::wstring& path, std::string& bytes, std::string& detail);

// UTF-8 for printing and back.
std::string NativeToUtf8(const std::wstring& text);
std::wstring NativeFromUtf8(const std::string& text);
