// What the tools tell the user: one line per fact, marked ok, warn or FAIL. A failure adds the
// HRESULT in hexadecimal and in words and what to do next; a warning adds what to do next. The
// hints come from the outcome table (tools/outcome.h).
#pragma once

#include "tools/outcome.h"

#include "platform/windows_api.h"

#include <string>

class Report {
public:
    // quiet: only failures are printed.
    explicit Report(bool quiet) : quiet(quiet) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // From now on, hints name the repair of the package whose product code is given.
    void NamePackageRepair(const std::wstring& productCode) { repair.packageProductCode = productCode; }

    void Ok(const std::string& fact);
    void Warn(Outcome outcome, const std::string& fact, const std::string& subject = std::string());
    void Fail(const Failure& failure);
    // Reports the failure and answers its outcome, for the step that ends there.
    Outcome End(const Failure& failure);
    // A closing line for the whole run; not printed when quiet.
    void Summary(const std::string& line);

    int Faults() const { return faults; }
    int Warnings() const { return warnings; }

private:
    bool quiet;
    Repair repair;
    int faults = 0;
    int warnings = 0;
};
