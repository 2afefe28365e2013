// The static objects of the module. They share this file because their construction order,
// the order of definition here, is part of the design.
#include "module/module.h"

CComModule* CurrentModule = nullptr;

CServerRecord ServerRecord;
CModuleBaseRecord ModuleBaseRecord;
static CComModule TheModule;
