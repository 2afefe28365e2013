// File paths as registration records them and as a user types them.
#pragma once

#include "platform/windows_api.h"

#include <string>

// The nuvra.dll in the folder of nuvractl.exe.
std::wstring DllBesideProgram();

// A full path for a relative one; the path itself when it cannot be resolved.
std::wstring FullPath(const std::wstring& path);

// Drops the "\\?\" that some systems record before a type library's full path.
std::wstring WithoutLongPathPrefix(const std::wstring& path);

// A file, not a folder.
bool FileExists(const std::wstring& path);
bool IsFolder(const std::wstring& path);

// What LoadLibrary says of a folder is no help; a folder given as PATH is named as one with this.
constexpr DWORD kErrorDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED

// The file that the loader takes for an InprocServer32 value: without the quotes around it, and
// a bare file name found where every client's search finds it (the system folders, then PATH);
// empty when it is found there not at all, since only a client whose own folder holds the file
// would load it.
std::wstring ServerFileAsLoaderFinds(const std::wstring& value);

// A value that names a file without a folder, which the loader searches for.
bool IsBareFileName(const std::wstring& value);

// Whether two paths name the same file: full, prefix-free, long forms compared without case.
bool IsSamePath(const std::wstring& a, const std::wstring& b);

// Whether two paths open one file, by its volume's serial number and its index on the volume, so
// that another spelling, a short name, a case change or a link is caught. False when either does
// not open.
bool IsSameFile(const std::wstring& a, const std::wstring& b);
