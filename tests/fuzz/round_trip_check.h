// The invariants that every registry script must keep, registered and then unregistered on an
// in-memory registry preloaded with keys and values that a script does not mention, and then
// unregistered once more on a fresh one, where the keys it names are missing.
//
// Recording and judging are apart: RecordRoundTrip runs the registrar and keeps what each run
// returned and did; FindBrokenInvariant reads only that record, so a record made by hand shows
// whether each rule holds.
#pragma once

#include "tools/regscript/script_check.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

struct RecordedRun {
    ScriptRun run;
    size_t openHandles = 0;  // key handles still open right after the run
};

// A key left after registering and unregistering, as the registry had it then.
struct KeyLeft {
    std::string path;          // ROOT\path
    bool holdsOthers = false;  // it has sub-keys
};

struct RoundTripRecord {
    std::string expanded;  // the script as the interpreter reads it, variables expanded
    RecordedRun registration;
    RecordedRun unregistration;  // of that registration, on the registry it left
    RecordedRun fresh;           // unregistration on a fresh preload
    // After a failed registration that left values: the root blocks before the failing one,
    // registered alone on a fresh preload.
    std::optional<ScriptRun> earlierBlocks;
    std::set<std::string> keysBefore;  // the preload's keys, folded
    std::vector<KeyLeft> keysAfter;    // every key after a clean round trip
};

// Runs the script in every way the invariants need. Leaves the in-memory registry reset.
RoundTripRecord RecordRoundTrip(const std::string& script);

// Empty when every invariant holds in the record, else what broke first.
std::string FindBrokenInvariant(const RoundTripRecord& record);

// Both: empty when every invariant holds, else what broke.
std::string CheckRoundTrip(const std::string& script);
