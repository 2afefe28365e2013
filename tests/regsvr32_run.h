// Runs the prefix's 32-bit regsvr32 on a DLL, as an installer does.
#pragma once

#include "platform/windows_api.h"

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

// A program's exit code, or -1 when it could not start or did not end in time.
inline long RunCommandLine(std::string command)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    long exitCode = -1;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        exitCode = static_cast<long>(code);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// regsvr32's exit code, or -1 when it could not start or did not end in time.
inline long RunRegsvr32(const std::string& options, const std::string& dllPath)
{
    return RunCommandLine("\"" + Regsvr32Path() + "\" " + options + " \"" + dllPath + "\"");
}
