// The fuzzer's seeds and every input it found to break an invariant hold every invariant.
#include "tests/file_text.h"
#include "tests/fuzz/round_trip_check.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>

namespace {

TEST(RoundTrip, EveryCorpusScriptKeepsTheInvariants)
{
    const std::string folder = NUVRA_SOURCE_DIR "/tests/fuzz/corpus";
    DIR* directory = opendir(folder.c_str());
    ASSERT_NE(directory, nullptr) << folder;
    int scripts = 0;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string script = ReadFileText(folder + "/" + entry->d_name);
        EXPECT_EQ(CheckRoundTrip(script.c_str()), "") << entry->d_name;
        ++scripts;
    }
    closedir(directory);
    EXPECT_GE(scripts, 9);
}

// A text fault inside the block of a missing key, with the keys that a walk out of step would
// reach (HKCU\Level\Gone, HKCU\Gone) among those the check preloads.
TEST(RoundTrip, AFaultInASkippedBlockEndsTheUnregistration)
{
    EXPECT_EQ(CheckRoundTrip("HKCU { NoRemove Level { Missing { Bad\\Name } Gone } }"), "");
    EXPECT_EQ(CheckRoundTrip("HKCU { NoRemove Level { Missing { 'open } Gone } }"), "");
}

}  // namespace
