// The benchmarks' command lines and exit codes: --help (or -h, /?) prints the usage on standard
// output and exits 0; an argument the program does not take prints it on standard error and
// exits 2.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr int kBenchExitMeasured = 0;
constexpr int kBenchExitFailed = 1;
constexpr int kBenchExitUsage = 2;

inline bool IsHelpRequest(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "/?") == 0;
}

// For a program that takes at most one argument, a positive count: *count is that count, or
// stays the default without one. Returns -1 when the program goes on, else its exit code.
inline int ReadCountArgument(int argc, char** argv, const char* usage, long* count)
{
    if (argc > 1 && IsHelpRequest(argv[1])) {
        std::fputs(usage, stdout);
        return kBenchExitMeasured;
    }
    if (argc > 2) {
        std::fputs(usage, stderr);
        return kBenchExitUsage;
    }
    if (argc == 2) {
        char* end = nullptr;
        *count = std::strtol(argv[1], &end, 10);
        if (*end != '\0' || *count <= 0) {
            std::fputs(usage, stderr);
            return kBenchExitUsage;
        }
    }
    return -1;
}
