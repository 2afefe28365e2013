// The host build's <mbstring.h>: the multibyte copy that the module's helpers include it for is
// declared with the rest of the host layer.
#pragma once

#include "platform/host/host_api.h"
