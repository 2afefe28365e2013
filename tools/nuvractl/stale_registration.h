// A registration whose server file is gone: its DLL cannot undo it, so unregister removes nuvra's
// keys by their fixed identifiers.
#pragma once

#include "tools/outcome.h"
#include "tools/nuvractl/report.h"

#include <string>

// The file the loader takes for the registered InprocServer32; empty when the class is not
// registered.
std::wstring RegisteredServer();

// For an unregister of path, which is gone: removes the registration when its server file is
// gone too, and sets *outcome. False, with nothing done, when that is not the case.
bool RemoveStaleRegistration(const std::wstring& path, Report& report, Outcome* outcome);
