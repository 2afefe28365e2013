// regscript's command line and files on Windows: the wide command line and wide paths, so that
// a path outside the ANSI code page opens.
#include "platform/host/native_files.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// Closes the file on whichever return NativeReadFile takes. CreateFileW reports failure as
// INVALID_HANDLE_VALUE, not null, so that is the value the destructor tests for. Copying is
// deleted because two owners would close the same handle twice.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE Get() const { return handle; }

private:
    HANDLE handle;
};

// CommandLineToArgvW puts the pointers and their strings in one block, so a single LocalFree
// releases them together; it also accepts the null of a failed parse.
class LocalArguments {
public:
    LocalArguments() : arguments(CommandLineToArgvW(GetCommandLineW(), &count)) {}
    LocalArguments(const LocalArguments&) = delete;
    LocalArguments& operator=(const LocalArguments&) = delete;
    ~LocalArguments() { LocalFree(arguments); }

    int count = 0;  // before arguments, which its constructor fills it with
    wchar_t** arguments;
};

std::string ErrorText(DWORD error)
{
    return "error " + std::to_string(error);
}

}  // namespace

// The parameters go unused because the narrow argv is in the ANSI code page, where characters
// outside it are already lost.
std::vector<std::wstring> NativeArguments(int, char**)
{
    std::vector<std::wstring> result;
    const LocalArguments command;
    // A failed parse leaves arguments null and gives an empty result. Index 0 is the program's
    // name.
    for (int i = 1; command.arguments != nullptr && i < command.count; ++i)
        result.emplace_back(command.arguments[i]);
    return result;
}

FileRead NativeReadFile(const std::wstring& path, std::string& bytes, std::string& detail)
{
    // Asked before opening, because CreateFileW without backup semantics refuses a folder with an
    // access error, which would come out as Unreadable.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        detail = ErrorText(error);
        // The second code is what the system gives when a folder on the way to the file does not
        // exist.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FileRead::Missing
                   : FileRead::Unreadable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileRead::Folder;
    // Sharing for reading alone means the open fails, and the file counts as Unreadable, while
    // another process holds it open for writing.
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        detail = ErrorText(GetLastError());
        return FileRead::Unreadable;
    }
    char chunk[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr)) {
            detail = ErrorText(GetLastError());
            return FileRead::Unreadable;
        }
        // A successful read of 0 bytes marks the end; a short chunk does not. A file of 70000
        // bytes takes three reads: 65536, 4464 and 0.
        if (read == 0)
            break;
        bytes.append(chunk, read);
    }
    return FileRead::Read;
}

std::string NativeToUtf8(const std::wstring& text)
{
    const int length = static_cast<int>(text.size());
    // The first call has no buffer and just measures. With an explicit length the count includes
    // no terminator, so none ends up in the string, and embedded nulls convert like other
    // characters. One character U+00E9 measures as 2 bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr,
                                          nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    // Empty text measures as 0, so the second call is skipped and the empty string is returned.
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

std::wstring NativeFromUtf8(const std::string& text)
{
    const int length = static_cast<int>(text.size());
    // Measured in wchar_t units, not code points: the two bytes C3 A9 give 1, while a four-byte
    // sequence gives 2, a surrogate pair. With flags 0 a malformed sequence is replaced instead of
    // failing the call.
    const int characters = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(characters > 0 ? characters : 0), L'\0');
    if (characters > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), length, &wide[0], characters);
    return wide;
}
