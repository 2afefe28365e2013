#include "tools/nuvractl/report.h"

#include "tools/nuvractl/console_output.h"
#include "tools/nuvractl/hresult_text.h"

#include <cstdio>

namespace {

// The whole report goes to standard output, failures too, so that `nuvractl check > log` keeps
// every line in its order; only a usage error goes to standard error.
void PrintLine(const char* mark, const std::string& text)
{
    char markColumn[8] = {};
    std::snprintf(markColumn, sizeof(markColumn), "%-4s ", mark);
    WriteText(stdout, markColumn + text + "\n");
}

}  // namespace

void Report::Ok(const std::string& fact)
{
    if (!quiet)
        PrintLine("ok", fact);
}

void Report::Warn(Outcome outcome, const std::string& fact, const std::string& subject)
{
    ++warnings;
    if (quiet)
        return;
    PrintLine("warn", fact);
    PrintLine("", "hint: " + HintOf(Failure{outcome, fact, S_OK, subject}, repair));
}

void Report::Fail(const Failure& failure)
{
    ++faults;
    PrintLine("FAIL", failure.fact);
    PrintLine("", DescribeHresult(failure.hr));
    PrintLine("", "hint: " + HintOf(failure, repair));
}

Outcome Report::End(const Failure& failure)
{
    Fail(failure);
    return failure.outcome;
}

void Report::Summary(const std::string& line)
{
    if (quiet)
        return;
    WriteText(stdout, line + "\n");
}
