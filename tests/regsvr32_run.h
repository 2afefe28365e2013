// Runs the prefix's 32-bit regsvr32 on a DLL, as an installer does.
#pragma once

#include "common/wide_text.h"
#include "platform/windows_api.h"
#include "program_run.h"

#include <string>

inline bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// system32's in a 32-bit prefix, syswow64's under WoW64.
inline std::string Regsvr32Path()
{
    char folder[MAX_PATH] = {};
    if (RunsUnderWow64())
        GetSystemWow64DirectoryA(folder, MAX_PATH);
    else
        GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\regsvr32.exe";
}

// regsvr32's exit code, or -1 when it could not start or did not end in time.
inline long RunRegsvr32(const std::string& options, const std::string& dllPath)
{
    return RunToEnd(Widen("\"" + Regsvr32Path() + "\" " + options + " \"" + dllPath + "\""));
}
