// A folder of the test's own below the prefix's temporary folder, made empty and removed after.
#pragma once

#include "common/kernel_handle.h"
#include "platform/windows_api.h"

#include <string>

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        path = std::string(temp) + name + "\\";
        RemoveTree(path);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() { RemoveTree(path); }

    // With a trailing backslash.
    const std::string& Path() const { return path; }

    // Copies a file to a full path below the folder, making the folders on the way.
    bool Copy(const std::string& source, const std::string& destination) const
    {
        for (size_t slash = destination.find('\\', path.size()); slash != std::string::npos;
             slash = destination.find('\\', slash + 1))
            CreateDirectoryA(destination.substr(0, slash).c_str(), nullptr);
        return CopyFileA(source.c_str(), destination.c_str(), FALSE) != FALSE;
    }

private:
    static void RemoveTree(const std::string& folder)
    {
        WIN32_FIND_DATAA found;
        {
            // Closed before the folder is removed.
            const FindHandle search(FindFirstFileA((folder + "*").c_str(), &found));
            if (search.IsOpen()) {
                do {
                    const std::string name = found.cFileName;
                    if (name == "." || name == "..")
                        continue;
                    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        RemoveTree(folder + name + "\\");
                    else
                        DeleteFileA((folder + name).c_str());
                } while (FindNextFileA(search.Get(), &found));
            }
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string path;
};
