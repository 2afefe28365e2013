// The module's object map and the identifiers DllMain hands to the module.
#pragma once

#include "interface/identifiers.h"
#include "module/module.h"

extern ObjectMapEntry ObjectMap[];
