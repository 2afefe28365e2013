// File paths as registration records them and as a user types them.
#pragma once

#include <string>

// The nuvra.dll in the folder of nuvractl.exe.
std::wstring DllBesideProgram();

// A full path for a relative one; the path itself when it cannot be resolved.
std::wstring FullPath(const std::wstring& path);

// Drops the "\\?\" that some systems record before a type library's full path.
std::wstring WithoutLongPathPrefix(const std::wstring& path);

// A file, not a folder.
bool FileExists(const std::wstring& path);

// Whether two paths name the same file: full, prefix-free, long forms compared without case.
bool IsSamePath(const std::wstring& a, const std::wstring& b);
