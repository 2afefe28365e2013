// The fuzzer's seeds and every input it found to break an invariant hold every invariant, and
// the checker flags every recorded run that breaks one of its rules.
#include "tests/file_text.h"
#include "tests/fuzz/round_trip_check.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tests the round-trip checker from two sides. The first two tests pass script text to
// CheckRoundTrip, which answers with an empty string when no invariant is broken; one walks the
// corpus folder, the other uses two fixed faulty scripts. The table test runs no script: it hands
// FindBrokenInvariant records built by hand. Each row there starts from a new CleanRoundTrip,
// alters it through its lambda and compares the answer word for word, so a reworded checker
// message must be reworded here too.
TEST(RoundTrip, EveryCorpusScriptKeepsTheInvariants)
{
    // The compiler joins the two literals, so NUVRA_SOURCE_DIR has to expand to a string literal.
    const std::string folder = NUVRA_SOURCE_DIR "/tests/fuzz/corpus";
    DIR* directory = opendir(folder.c_str());
    ASSERT_NE(directory, nullptr) << folder;
    int scripts = 0;
    while (const dirent* entry = readdir(directory)) {
        // Skips the "." and ".." entries along with hidden files; every other name in the folder
        // is read as a script.
        if (entry->d_name[0] == '.')
            continue;
        const std::string script = ReadFileText(folder + "/" + entry->d_name);
        EXPECT_EQ(CheckRoundTrip(script.c_str()), "") << entry->d_name;
        ++scripts;
    }
    closedir(directory);
    // Without this floor, an emptied folder would pass with nothing checked. New scripts need no
    // change here, but dropping below nine fails.
    EXPECT_GE(scripts, 9);
}

// A text fault inside the block of a missing key, with the keys that a walk out of step would
// reach (HKCU\Level\Gone, HKCU\Gone) among those the check preloads.
TEST(RoundTrip, AFaultInASkippedBlockEndsTheUnregistration)
{
    EXPECT_EQ(CheckRoundTrip("HKCU { NoRemove Level { Missing { Bad\\Name } Gone } }"), "");
    // Here the fault is a quote with no partner in the rest of the text, where the script above
    // has a backslash inside a key name.
    EXPECT_EQ(CheckRoundTrip("HKCU { NoRemove Level { Missing { 'open } Gone } }"), "");
}

// The checker's rules fed recorded runs made by hand: one clean round trip of
// "HKCU { Fuzz { val V = s 'x' } }", and rows that each change it so that one rule breaks (the
// checker must name it) or so that an exemption applies (the checker must pass it).
RegistryChangeEvent Event(RegistryChange change, const char* key, const char* value = "",
                          bool withKey = false)
{
    RegistryChangeEvent event;
    event.change = change;
    event.keyPath = key;
    event.valueName = value;
    event.withKey = withKey;
    return event;
}
RegistryChangeEvent Named(const char* key) { return Event(RegistryChange::KeyNamed, key); }
RegistryChangeEvent Created(const char* key) { return Event(RegistryChange::KeyCreated, key); }
RegistryChangeEvent KeyGone(const char* key) { return Event(RegistryChange::KeyRemoved, key); }
RegistryChangeEvent Wrote(const char* key, const char* value)
{
    return Event(RegistryChange::ValueWritten, key, value);
}
RegistryChangeEvent ValueGone(const char* key, const char* value, bool withKey = false)
{
    return Event(RegistryChange::ValueRemoved, key, value, withKey);
}

// Sets only the result and the events; the handle count, take-back result and other fields keep
// their defaults until a row changes them.
RecordedRun Recorded(HRESULT hr, std::vector<RegistryChangeEvent> events)
{
    RecordedRun recorded;
    recorded.run.hr = hr;
    recorded.run.events = std::move(events);
    return recorded;
}

const char kFuzzScript[] = "HKCU { Fuzz { val V = s 'x' } }";

// The baseline must itself pass every rule, which the first row of the table confirms; otherwise a
// row could report a fault that its own change did not cause.
RoundTripRecord CleanRoundTrip()
{
    RoundTripRecord record;
    // The checker takes the Delete and NoRemove marks from this text, so rows testing those
    // exemptions replace it and leave the events to match.
    record.expanded = kFuzzScript;
    record.registration =
        Recorded(S_OK, {Named("HKCU\\Fuzz"), Created("HKCU\\Fuzz"), Wrote("HKCU\\Fuzz", "V")});
    // The order matters: the key is named before anything is removed from it, and rows overwrite
    // events[0] (the naming) and events[1] (the removal of V) by position.
    record.unregistration = Recorded(S_OK, {Named("HKCU\\Fuzz"), ValueGone("HKCU\\Fuzz", "V"),
                                            ValueGone("HKCU\\Fuzz", "", true),
                                            KeyGone("HKCU\\Fuzz")});
    record.fresh = Recorded(S_OK, {Named("HKCU\\Fuzz")});
    // The keys before are stored folded while those after keep their spelling. Both lists hold the
    // same two keys, so nothing counts as left behind.
    record.keysBefore = {FoldHostName("HKCU\\Alpha"), FoldHostName("HKCU\\Keep")};
    // The flag beside each path tells whether the key holds others; a leftover key with the flag
    // set is accepted.
    record.keysAfter = {{"HKCU\\Alpha", false}, {"HKCU\\Keep", false}};
    return record;
}

// A registration that fails in its root block after writing V, and takes the block back.
RoundTripRecord FailedRegistration(std::vector<RegistryChangeEvent> takeBack)
{
    RoundTripRecord record = CleanRoundTrip();
    std::vector<RegistryChangeEvent> events = {Named("HKCU\\Fuzz"), Created("HKCU\\Fuzz"),
                                               Wrote("HKCU\\Fuzz", "V")};
    // The take-back events go after the write of V, because a removal only counts against writes
    // that came before it.
    events.insert(events.end(), takeBack.begin(), takeBack.end());
    // The messages print results as signed decimals: DISP_E_EXCEPTION is 0x80020009, hence the
    // -2147352567 in the expected texts.
    record.registration = Recorded(DISP_E_EXCEPTION, events);
    record.registration.run.rootBlockOffset = 0;
    record.keysAfter.clear();
    return record;
}

struct RuleCase {
    const char* name;
    // Receives a clean record and may edit fields or assign a whole new record over it.
    std::function<void(RoundTripRecord&)> change;
    const char* broken;  // what the checker says, empty when every rule holds
};

TEST(RoundTripRules, EveryRecordedRunThatBreaksARuleIsFlagged)
{
    const RuleCase cases[] = {
        {"the clean round trip", [](RoundTripRecord&) {}, ""},
        // Results the interpreter never returns.
        {"registering returns E_NOTIMPL",
         [](RoundTripRecord& r) { r.registration.run.hr = E_NOTIMPL; },
         "registering returned the unexpected -2147467263"},
        {"unregistering on a fresh registry returns S_FALSE",
         [](RoundTripRecord& r) { r.fresh.run.hr = S_FALSE; },
         "unregistering returned the unexpected 1"},
        // Key handles left open.
        {"registering leaves a handle open",
         [](RoundTripRecord& r) { r.registration.openHandles = 1; },
         "registering left 1 key handles open"},
        {"unregistering leaves two handles open",
         [](RoundTripRecord& r) { r.unregistration.openHandles = 2; },
         "unregistering left 2 key handles open"},
        // Removals at paths the run itself never opened.
        {"unregistering removes a key it never opened",
         [](RoundTripRecord& r) {
             r.unregistration.run.events = {KeyGone("HKCU\\Fuzz")};
         },
         "unregistering removed the key HKCU\\Fuzz, which it had not opened by that path"},
        {"unregistering removes a key below the one it opened",
         [](RoundTripRecord& r) {
             // This key is also one that registering never named, so two rules break; the expected
             // text shows that the opened-path rule is reported first.
             r.unregistration.run.events = {Named("HKCU\\Fuzz"), KeyGone("HKCU\\Fuzz\\V")};
         },
         "unregistering removed the key HKCU\\Fuzz\\V, which it had not opened by that path"},
        {"unregistering removes a key whose path only starts with the one it opened",
         [](RoundTripRecord& r) {
             // HKCU\Fuz is a plain string prefix of HKCU\Fuzz, so a comparison without regard to
             // whole path components would wrongly pass this row.
             r.unregistration.run.events = {Named("HKCU\\Fuz"), KeyGone("HKCU\\Fuzz")};
         },
         "unregistering removed the key HKCU\\Fuzz, which it had not opened by that path"},
        {"registering removes a key it opened only after",
         [](RoundTripRecord& r) {
             // The same path is named by the next event, which shows that only openings earlier in
             // the run count.
             r.registration.run.events.insert(r.registration.run.events.begin(),
                                              KeyGone("HKCU\\Fuzz"));
         },
         "registering removed the key HKCU\\Fuzz, which it had not opened by that path"},
        {"registering removes a value from a key it never opened",
         [](RoundTripRecord& r) {
             r.registration.run.events.push_back(ValueGone("HKCU\\Other", "V"));
         },
         "registering removed the value HKCU\\Other:V from a key it had not opened by that "
         "path"},
        {"a key opened in other letters is the same key",
         [](RoundTripRecord& r) { r.unregistration.run.events[0] = Named("hkcu\\FUZZ"); }, ""},
        // Unregistering removes only what registering named, or what the script marks Delete.
        {"unregistering removes a key that registering never named",
         [](RoundTripRecord& r) {
             // Naming the key first satisfies the opened-path rule, so the only rule left to break
             // is the one about registering.
             r.unregistration.run.events.push_back(Named("HKCU\\Keep"));
             r.unregistration.run.events.push_back(KeyGone("HKCU\\Keep"));
         },
         "unregistering removed the key HKCU\\Keep, which registering does not name"},
        {"unregistering on a fresh registry removes a key that registering never named",
         [](RoundTripRecord& r) {
             // Registering named the parent HKCU\Fuzz, but that does not extend to keys below it.
             r.fresh.run.events = {Named("HKCU\\Fuzz\\Gone"), KeyGone("HKCU\\Fuzz\\Gone")};
         },
         "unregistering removed the key HKCU\\Fuzz\\Gone, which registering does not name"},
        {"a key the script marks Delete may go on a fresh registry",
         [](RoundTripRecord& r) {
             // The events are those of the previous row; only the Delete entry in the script turns
             // the failure into a pass.
             r.expanded = "HKCU { Fuzz { val V = s 'x' Delete Gone } }";
             r.fresh.run.events = {Named("HKCU\\Fuzz\\Gone"), KeyGone("HKCU\\Fuzz\\Gone")};
         },
         ""},
        {"a key named like a Delete entry's parent is no Delete entry",
         [](RoundTripRecord& r) {
             // Gone appears here as the middle component, under HKCU rather than Fuzz, and the
             // removed key is Sub, so the Delete entry does not cover it.
             r.expanded = "HKCU { Fuzz { val V = s 'x' Delete Gone } }";
             r.fresh.run.events = {Named("HKCU\\Gone\\Sub"), KeyGone("HKCU\\Gone\\Sub")};
         },
         "unregistering removed the key HKCU\\Gone\\Sub, which registering does not name"},
        {"unregistering removes a value that registering never wrote",
         [](RoundTripRecord& r) {
             r.unregistration.run.events[1] = ValueGone("HKCU\\Fuzz", "Foreign");
         },
         "unregistering removed the value HKCU\\Fuzz:Foreign, which registering does not write"},
        {"a value that goes with its key is no value removal of its own",
         [](RoundTripRecord& r) {
             // Differs from the previous row only in withKey, which is what exempts the removal.
             r.unregistration.run.events[1] = ValueGone("HKCU\\Fuzz", "Foreign", true);
         },
         ""},
        {"registering named the key in other letters",
         [](RoundTripRecord& r) {
             // Unregistering still uses HKCU\Fuzz and V, so key and value names must both match
             // regardless of case.
             r.registration.run.events = {Named("hkcu\\fuzz"), Created("hkcu\\fuzz"),
                                          Wrote("hkcu\\fuzz", "v")};
         },
         ""},
        // What a clean round trip leaves.
        {"a key made by the script remains",
         [](RoundTripRecord& r) { r.keysAfter.push_back({"HKCU\\Fuzz", false}); },
         "the key HKCU\\Fuzz remains after registering and unregistering"},
        {"a NoRemove key remains",
         [](RoundTripRecord& r) {
             r.expanded = "HKCU { NoRemove Fuzz { val V = s 'x' } }";
             r.keysAfter.push_back({"HKCU\\Fuzz", false});
         },
         ""},
        {"a key below a NoRemove key remains",
         [](RoundTripRecord& r) {
             // NoRemove excuses only the key it marks: Fuzz could stay, but Inner below it could
             // not.
             r.expanded = "HKCU { NoRemove Fuzz { Inner } }";
             r.keysAfter.push_back({"HKCU\\Fuzz\\Inner", false});
         },
         "the key HKCU\\Fuzz\\Inner remains after registering and unregistering"},
        {"a key holding others remains",
         [](RoundTripRecord& r) { r.keysAfter.push_back({"HKCU\\Fuzz", true}); }, ""},
        {"a failed unregistration may leave keys",
         [](RoundTripRecord& r) {
             r.unregistration.run.hr = DISP_E_EXCEPTION;
             r.keysAfter.push_back({"HKCU\\Fuzz", false});
         },
         ""},
        // What a failed registration leaves after taking its root block back.
        {"a failed registration leaves a value",
         [](RoundTripRecord& r) { r = FailedRegistration({}); },
         "a failed registration (-2147352567) left the value HKCU\\Fuzz:V behind"},
        {"a failed registration leaves a value it wrote twice and removed once",
         [](RoundTripRecord& r) {
             // The events run write, remove, write again, so the last write stands. It uses other
             // letters, yet the message shows the spelling of the first write.
             r = FailedRegistration({ValueGone("HKCU\\Fuzz", "V"), Wrote("HKCU\\FUZZ", "v")});
         },
         "a failed registration (-2147352567) left the value HKCU\\Fuzz:V behind"},
        {"the take-back removes the value",
         [](RoundTripRecord& r) { r = FailedRegistration({ValueGone("HKCU\\Fuzz", "V")}); },
         ""},
        {"the take-back removes the value with its key",
         [](RoundTripRecord& r) {
             // A removal with withKey set does count as taking the value back, although the rule
             // on foreign values ignores such removals.
             r = FailedRegistration({ValueGone("hkcu\\fuzz", "v", true), KeyGone("HKCU\\Fuzz")});
         },
         ""},
        {"the take-back itself stopped at a fault of the text",
         [](RoundTripRecord& r) {
             r = FailedRegistration({});
             r.registration.run.takeBackResult = DISP_E_EXCEPTION;
         },
         ""},
        {"the value is marked NoRemove",
         [](RoundTripRecord& r) {
             // This assignment replaces the whole record, so it must come before the script is
             // changed or the change would be lost.
             r = FailedRegistration({});
             r.expanded = "HKCU { Fuzz { NoRemove val V = s 'x' } }";
         },
         ""},
        {"the root blocks before the failing one wrote the value",
         [](RoundTripRecord& r) {
             r = FailedRegistration({});
             // V was already written before the failing block began, so its presence afterwards is
             // not blamed on that block.
             r.earlierBlocks = Recorded(S_OK, {Named("HKCU\\Fuzz"), Wrote("HKCU\\Fuzz", "V")}).run;
         },
         ""},
        {"the root blocks before the failing one wrote another value",
         [](RoundTripRecord& r) {
             r = FailedRegistration({});
             // The exemption goes by value, not by key: an earlier W in the same key does not
             // excuse the V left behind.
             r.earlierBlocks = Recorded(S_OK, {Named("HKCU\\Fuzz"), Wrote("HKCU\\Fuzz", "W")}).run;
         },
         "a failed registration (-2147352567) left the value HKCU\\Fuzz:V behind"},
        {"the registration stopped while expanding its variables",
         [](RoundTripRecord& r) {
             r = FailedRegistration({});
             // V is still in the events with no removal, as in the first failed-registration row;
             // this flag alone makes it pass.
             r.registration.run.stoppedInExpansion = true;
         },
         ""},
    };
    for (const RuleCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new record for each row keeps one row's changes from reaching the next, so rows can be
        // added or reordered freely.
        RoundTripRecord record = CleanRoundTrip();
        row.change(record);
        EXPECT_EQ(FindBrokenInvariant(record), row.broken);
    }
}

}  // namespace
