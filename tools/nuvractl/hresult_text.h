// An HRESULT as a person reads it: "0x8002801D Library not registered."
#pragma once

#include "platform/windows_api.h"

#include <string>

// The hexadecimal code, then the system's message text, or our own name and meaning for a code
// the system has no text for.
std::string DescribeHresult(HRESULT hr);
