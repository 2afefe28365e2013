// A call from a second apartment: the object is marshalled to a thread of its own, which calls
// both methods through the proxy it unmarshals while the object's apartment serves the calls.
#pragma once

#include "interface/qel_auto_update.h"

#include <string>

struct SecondApartmentOutcome {
    std::string failedStep;  // empty when every step answered S_OK
    HRESULT hr = S_OK;
    std::wstring proxyModule;  // the file whose image holds the proxy's vtable
};

// Called on the object's own single-threaded apartment, which it serves while it waits.
SecondApartmentOutcome CallFromSecondApartment(IQelAutoUpdate* object);
