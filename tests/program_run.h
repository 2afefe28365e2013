// Child programs as the tests start them (nuvractl, regscript, regsvr32, the script host, the
// proxy host): started with a retry, run to their end within a limit, their output captured.
#pragma once

#include <string>
#include <utility>

// What a child program did: its exit code (-1 when it could not start or did not end within its
// limit) and its two streams, as files they are redirected to hold them, without carriage
// returns.
struct ProgramRun {
    long exitCode = -1;
    std::string output;
    std::string errors;

    bool Shows(const std::string& line) const { return output.find(line) != std::string::npos; }
};

#ifdef NUVRA_HOST_BUILD

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

// The host build's form: a shell command line, standard output through a pipe and standard
// error into a file of its own.
inline ProgramRun RunCapturing(const std::string& command)
{
    ProgramRun run;
    char errorsPath[] = "/tmp/nuvra-errors-XXXXXX";
    const int errorsFile = mkstemp(errorsPath);
    if (errorsFile < 0)
        return run;
    close(errorsFile);
    FILE* pipe = popen((command + " 2>" + errorsPath).c_str(), "r");
    if (pipe != nullptr) {
        char buffer[4096];
        while (size_t read = fread(buffer, 1, sizeof(buffer), pipe))
            run.output.append(buffer, read);
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (FILE* errors = std::fopen(errorsPath, "rb")) {
            while (size_t read = fread(buffer, 1, sizeof(buffer), errors))
                run.errors.append(buffer, read);
            std::fclose(errors);
        }
    }
    std::remove(errorsPath);
    return run;
}

#else

#include "common/kernel_handle.h"
#include "platform/windows_api.h"

#include <cstdio>

// A started child program: its process and thread, closed when the owner goes. Given handles
// become its standard output and error; they must be inheritable. Every failure is said on the
// test's standard error.
class ChildProcess {
public:
    explicit ChildProcess(std::wstring command, HANDLE output = nullptr,
                          HANDLE errors = nullptr)
        : commandLine(std::move(command))
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        const bool redirected = output != nullptr;
        if (redirected) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            startup.hStdOutput = output;
            startup.hStdError = errors != nullptr ? errors : output;
        }
        // Wine has been seen to refuse a start with ERROR_INTERNAL_ERROR on a busy machine;
        // such a start is tried twice more, half a second apart. Every refusal is said.
        constexpr int kStarts = 3;
        std::wstring writable = commandLine;
        for (int start = 1;; ++start) {
            PROCESS_INFORMATION started = {};
            if (CreateProcessW(nullptr, &writable[0], nullptr, nullptr, redirected, 0, nullptr,
                               nullptr, &startup, &started)) {
                process.Attach(started.hProcess);
                thread.Attach(started.hThread);
                return;
            }
            const DWORD error = GetLastError();
            std::fprintf(stderr, "ChildProcess: cannot start %ls: error %lu\n",
                         commandLine.c_str(), error);
            if (error != ERROR_INTERNAL_ERROR || start == kStarts)
                return;
            Sleep(500);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool IsStarted() const { return process.IsOpen(); }
    HANDLE Get() const { return process.Get(); }

    // The exit code, or -1 when it did not start or did not end within the limit (it is then
    // stopped).
    long WaitForEnd(DWORD limit)
    {
        if (!IsStarted())
            return -1;
        if (WaitForSingleObject(process.Get(), limit) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "ChildProcess: %ls did not end within %lu ms; stopped\n",
                         commandLine.c_str(), limit);
            TerminateProcess(process.Get(), 1);
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.Get(), &code);
        return static_cast<long>(code);
    }

private:
    std::wstring commandLine;
    ObjectHandle process;
    ObjectHandle thread;
};

constexpr DWORD kProgramRunLimit = 60000;

// The child run to its end within a minute: its exit code, or -1.
inline long RunToEnd(std::wstring command, HANDLE output = nullptr, HANDLE errors = nullptr)
{
    ChildProcess child(std::move(command), output, errors);
    return child.WaitForEnd(kProgramRunLimit);
}

// A temporary file that a child writes as its standard output or error, deleted when closed.
// Files, not pipes: a process that the child starts on the way (COM's) inherits the handles and
// would keep a pipe open after the child has ended.
class CapturedStream {
public:
    CapturedStream()
    {
        char folder[MAX_PATH] = {};
        char path[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        if (GetTempFileNameA(folder, "run", 0, path) == 0)
            return;
        SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
        file.Attach(CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inherited, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    }

    bool IsOpen() const { return file.IsOpen(); }
    HANDLE Get() const { return file.Get(); }

    // What the child wrote, without carriage returns.
    std::string Text() const
    {
        std::string text;
        SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN);
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) {
            for (DWORD i = 0; i < read; ++i) {
                if (chunk[i] != '\r')
                    text += chunk[i];
            }
        }
        return text;
    }

private:
    FileHandle file;
};

// The child run to its end with both streams captured, as `program > out 2> errors` does.
inline ProgramRun RunCapturing(std::wstring command)
{
    ProgramRun run;
    const CapturedStream output;
    const CapturedStream errors;
    if (!output.IsOpen() || !errors.IsOpen()) {
        std::fprintf(stderr, "RunCapturing: cannot make its output files: error %lu\n",
                     GetLastError());
        return run;
    }
    run.exitCode = RunToEnd(std::move(command), output.Get(), errors.Get());
    if (run.exitCode == -1)
        return run;
    run.output = output.Text();
    run.errors = errors.Text();
    return run;
}

#endif  // NUVRA_HOST_BUILD
