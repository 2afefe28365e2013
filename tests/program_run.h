// A child program run to its end, as the tests start nuvractl, regscript, regsvr32 and the script
// host: the exit code, or -1 when it could not start or did not end within a minute (it is then
// stopped), said on the test's standard error. Given handles become its standard output and
// error; they must be inheritable.
#pragma once

#include "platform/windows_api.h"

#include <cstdio>
#include <string>

inline long RunToEnd(std::wstring command, HANDLE output = nullptr, HANDLE errors = nullptr)
{
    constexpr DWORD kLimit = 60000;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    const bool redirected = output != nullptr;
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = errors != nullptr ? errors : output;
    }
    // Wine has been seen to refuse a start with ERROR_INTERNAL_ERROR on a busy machine; such a
    // start is tried twice more, half a second apart. Every refusal is said.
    constexpr int kStarts = 3;
    PROCESS_INFORMATION process = {};
    for (int start = 1;; ++start) {
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, redirected, 0, nullptr,
                           nullptr, &startup, &process))
            break;
        const DWORD error = GetLastError();
        std::fprintf(stderr, "RunToEnd: cannot start %ls: error %lu\n", command.c_str(), error);
        if (error != ERROR_INTERNAL_ERROR || start == kStarts)
            return -1;
        Sleep(500);
    }
    CloseHandle(process.hThread);
    long exitCode = -1;
    if (WaitForSingleObject(process.hProcess, kLimit) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        exitCode = static_cast<long>(code);
    } else {
        std::fprintf(stderr, "RunToEnd: %ls did not end within %lu ms; stopped\n",
                     command.c_str(), kLimit);
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return exitCode;
}
