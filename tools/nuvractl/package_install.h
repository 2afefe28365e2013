// Whether the installer package put a given nuvra.dll there: its repair is then the way to set
// the registration right, not a registration of nuvractl's own.
#pragma once

#include <string>

// The product code of the installed nuvra package whose nuvra.dll is the file; empty when no
// installed package holds it.
std::wstring PackageThatInstalled(const std::wstring& dllPath);
