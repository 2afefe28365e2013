// Registration and unregistration over and over, in the process and by regsvr32: the registry
// must end exactly as it began, in every key, value name, type and byte of the trees written.
#include "common/loaded_dll.h"
#include "registry_dump.h"
#include "regsvr32_run.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Takes a dump of the touched registry trees, registers and unregisters the class many times, then
// requires an equal dump. One test calls the exports of a DLL loaded into this process, the other
// starts regsvr32 for each step. The fixture holds the first dump and makes the final comparison
// for both.
constexpr int kInProcessRounds = 1000;
constexpr int kRegsvr32Rounds = 20;

class RegistrationCycles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rounds end with an unregistration, so a class registered beforehand would be gone
        // afterwards and the comparison could not hold. A failure here keeps the test body from
        // running.
        ASSERT_TRUE(DumpTrees(kClassTrees).empty()) << "the class is registered already";
        before = DumpTrees(kTouchedTrees);
        std::printf("before: %zu keys and values in the trees registration writes\n",
                    before.size());
    }

    void ExpectAsBefore(const char* after)
    {
        const RegistryDump now = DumpTrees(kTouchedTrees);
        std::printf("after %s: %zu keys and values, %s\n", after, now.size(),
                    now == before ? "the same as before" : "different");
        std::fflush(stdout);
        EXPECT_EQ(now, before) << DumpDifference(before, now);
    }

    RegistryDump before;
};

TEST_F(RegistrationCycles, InProcessRoundsLeaveTheRegistryAsItWas)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    RegistryDump registered;
    int done = 0;
    for (int round = 1; round <= kInProcessRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(dll.DllRegisterServer(), S_OK);
        // The dump after the first registration is the measure for the one after the last, so
        // anything that piles up over the rounds between shows even if the final removal would
        // clear it.
        if (round == 1) {
            registered = DumpTrees(kTouchedTrees);
            EXPECT_FALSE(DumpTrees(kClassTrees).empty());
        } else if (round == kInProcessRounds) {
            EXPECT_EQ(DumpTrees(kTouchedTrees), registered) << "registration drifted";
        }
        ASSERT_EQ(dll.DllUnregisterServer(), S_OK);
        done = round;
    }
    std::printf("%d DllRegisterServer/DllUnregisterServer rounds done\n", done);
    ExpectAsBefore("the in-process rounds");
}

TEST_F(RegistrationCycles, Regsvr32RoundsLeaveTheRegistryAsItWas)
{
    const std::string path = LoadedDll::DefaultPath();
    int done = 0;
    for (int round = 1; round <= kRegsvr32Rounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(RunRegsvr32("/s", path), 0);
        // Checked in each round, so that an exit code of 0 alone does not count as a registration.
        EXPECT_FALSE(DumpTrees(kClassTrees).empty());
        ASSERT_EQ(RunRegsvr32("/s /u", path), 0);
        done = round;
    }
    std::printf("%d regsvr32 /s and /s /u rounds done\n", done);
    ExpectAsBefore("the regsvr32 rounds");
}

}  // namespace
