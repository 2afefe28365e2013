// The Windows Installer's queries, for the tools that ask whether the package installed a file.
// Not for the DLL, which imports nothing of it.
#pragma once

#include "platform/windows_api.h"

#include <msi.h>
