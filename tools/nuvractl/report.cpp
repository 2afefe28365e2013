#include "tools/nuvractl/report.h"

#include "tools/nuvractl/hresult_text.h"

#include <cstdio>

namespace {

// Each line is flushed: failures go to stderr and the rest to stdout, and a reader of both
// sees them in the order they happened.
void PrintLine(FILE* stream, const char* mark, const std::string& text)
{
    std::fprintf(stream, "%-4s %s\n", mark, text.c_str());
    std::fflush(stream);
}

}  // namespace

void Report::Ok(const std::string& fact)
{
    if (!quiet)
        PrintLine(stdout, "ok", fact);
}

void Report::Warn(const std::string& fact, const std::string& hint)
{
    ++warnings;
    if (quiet)
        return;
    PrintLine(stdout, "warn", fact);
    PrintLine(stdout, "", "hint: " + hint);
}

void Report::Fail(const std::string& fact, HRESULT hr, const std::string& hint)
{
    ++faults;
    PrintLine(stderr, "FAIL", fact);
    PrintLine(stderr, "", DescribeHresult(hr));
    PrintLine(stderr, "", "hint: " + hint);
}

void Report::Summary(const std::string& line)
{
    if (quiet)
        return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
