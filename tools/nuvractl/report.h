// What nuvractl tells the user: one line per fact, marked ok, warn or FAIL. A failure adds the
// HRESULT in hexadecimal and in words and what to do next; a warning adds what to do next.
#pragma once

#include "platform/windows_api.h"

#include <string>

class Report {
public:
    // quiet: only failures are printed.
    explicit Report(bool quiet) : quiet(quiet) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    void Ok(const std::string& fact);
    void Warn(const std::string& fact, const std::string& hint);
    void Fail(const std::string& fact, HRESULT hr, const std::string& hint);
    // A closing line for the whole run; not printed when quiet.
    void Summary(const std::string& line);

    int Faults() const { return faults; }
    int Warnings() const { return warnings; }

private:
    bool quiet;
    int faults = 0;
    int warnings = 0;
};
