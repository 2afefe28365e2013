// regscript's command line and files on POSIX: arguments and paths are UTF-8.
#include "platform/host/native_files.h"

#include "platform/host/native_services.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// unique_ptr skips its deleter when it holds null, so a failed fopen does not reach fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::vector<std::wstring> NativeArguments(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    // argv[0] is the program's name, so an argc of 3 gives two arguments.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(NativeFromUtf8(argv[i]));
    return arguments;
}

FileRead NativeReadFile(const std::wstring& path, std::string& bytes, std::string& detail)
{
    const std::string name = NativeToUtf8(path);
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) {
        detail = std::strerror(errno);
        // ENOTDIR counts as missing too: in a.txt/b, where a.txt is a plain file, nothing can
        // exist under that name.
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
    }
    // fopen can open a directory for reading, with the failure coming at the first read, so
    // folders are told apart beforehand.
    if (S_ISDIR(status.st_mode))
        return FileRead::Folder;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (file == nullptr) {
        detail = std::strerror(errno);
        return FileRead::Unreadable;
    }
    char chunk[65536];
    for (;;) {
        const size_t read = std::fread(chunk, 1, sizeof(chunk), file.get());
        bytes.append(chunk, read);
        // fread returns less than it was asked for at the end of the file or on an error, so a
        // short chunk ends the loop and ferror then tells the two apart. A file of exactly 65536
        // bytes takes a second read, which gives 0.
        if (read < sizeof(chunk))
            break;
    }
    if (std::ferror(file.get()) != 0) {
        detail = std::strerror(errno);
        return FileRead::Unreadable;
    }
    return FileRead::Read;
}

std::string NativeToUtf8(const std::wstring& text)
{
    std::string utf8;
    NativeEncode(65001, text.c_str(), text.size(), utf8);
    return utf8;
}

std::wstring NativeFromUtf8(const std::string& text)
{
    std::wstring wide;
    NativeDecode(65001, text.c_str(), text.size(), wide);
    return wide;
}
