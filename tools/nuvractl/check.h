// check: the registration that a 32-bit client relies on, one fact a line, then the object made
// by its ProgID and called in each way a client calls it.
#pragma once

#include "tools/nuvractl/command_line.h"
#include "tools/outcome.h"
#include "tools/nuvractl/report.h"

#include <string>

// What the registry checks found out, for the checks that build on it.
struct CheckContext {
    std::wstring givenPath;   // PATH made full; empty when none was given
    std::wstring serverValue; // the registered InprocServer32 as written; empty when there is none
    std::wstring serverPath;  // the file the loader takes for it
    bool classRegistered = false;
    bool serverFileThere = false;
    bool typeLibraryLoads = false;
};

void CheckRegistration(CheckContext& context, Report& report);
// Needs the class registered with its server file there.
void CheckObject(const CheckContext& context, Report& report);

Outcome RunCheck(const CommandLine& line, Report& report);
