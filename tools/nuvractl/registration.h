// register and unregister: the DLL's own entry point, with or without its type library.
#pragma once

#include "tools/nuvractl/command_line.h"
#include "tools/outcome.h"
#include "tools/nuvractl/report.h"

Outcome RunRegistration(const CommandLine& line, Report& report);
