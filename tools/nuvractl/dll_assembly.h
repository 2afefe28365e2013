// The assembly that a COM server DLL makes, read from the DLL: its registration (the type
// library's, then DllRegisterServer, as register --typelib makes it) made in a scratch registry
// and read back, its version resource and its image's machine.
#pragma once

#include "tools/nuvractl/assembly_description.h"
#include "tools/outcome.h"

#include <string>

// path is a full path. False with the failure filled when something a manifest needs is missing.
bool DescribeDll(const std::wstring& path, AssemblyDescription* assembly,
                 Failure* failure);
