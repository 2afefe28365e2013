// The invariants that every registry script must keep, registered and then unregistered on an
// in-memory registry preloaded with keys and values that a script does not mention, and then
// unregistered once more on a fresh one, where the keys it names are missing.
#pragma once

#include <string>

// Empty when every invariant holds, else what broke. Leaves the in-memory registry reset.
std::string CheckRoundTrip(const std::string& script);
