// The component categories manager's declarations, beside the rest of the Windows SDK.
#pragma once

#include "platform/windows_api.h"

#include <comcat.h>
