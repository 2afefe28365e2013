// A call from a second apartment: the object is marshalled to a thread of its own, which calls
// both methods through the proxy it unmarshals while the object's apartment serves the calls.
#pragma once

#include "interface/qel_auto_update.h"
#include "tools/outcome.h"

#include <string>

// Called on the object's own single-threaded apartment, which it serves while it waits. True
// when every step answered S_OK, with *proxyModule the file whose image holds the proxy's
// vtable; false with the failure of the step that did not, as an outcome of the given kind.
bool CallFromSecondApartment(IQelAutoUpdate* object, Outcome failureOutcome,
                             std::wstring* proxyModule, Failure* failure);
