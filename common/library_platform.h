// The platform that this build's type libraries describe, as the system's calls take it and as
// the registration names its key (TypeLib\{...}\1.0\0\win32 or \win64).
#pragma once

#include "platform/windows_api.h"

#if defined(_WIN64)
constexpr SYSKIND kLibraryPlatform = SYS_WIN64;
constexpr char kLibraryPlatformKey[] = "win64";
// The other build's entry, which 64-bit lookups fall back to (32-bit ones never do).
constexpr SYSKIND kOtherLibraryPlatform = SYS_WIN32;
constexpr char kOtherLibraryPlatformKey[] = "win32";
#else
constexpr SYSKIND kLibraryPlatform = SYS_WIN32;
constexpr char kLibraryPlatformKey[] = "win32";
constexpr SYSKIND kOtherLibraryPlatform = SYS_WIN64;
constexpr char kOtherLibraryPlatformKey[] = "win64";
#endif
