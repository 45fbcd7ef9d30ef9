// Two demos on one settings file, as two copies of a game would be, started together or one a
// little after the other: both run their whole script, each reading back what it wrote, however
// their writes interleave.
#include "demoProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(DemoSharedSettings, TwoDemosOnOneSettingsFileBothRun) {
    demotest::TempDir out;
    ASSERT_FALSE(out.path().empty());
    const std::string settings = out.path() + "/shared.ini";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t demos[2];
        std::string logs[2];
        for (int d = 0; d < 2; ++d) {
            // The second starts with the first, then a part of a phase later, then most of one.
            if (d == 1) std::this_thread::sleep_for(std::chrono::milliseconds(120 * round));
            logs[d] = out.path() + "/demo" + std::to_string(d) + ".log";
            demos[d] = demotest::spawn({GFXDEMO_PATH, "--frames", "20", "--settings", settings, "--out",
                                        out.path() + "/out" + std::to_string(d)},
                                       logs[d]);
            ASSERT_GT(demos[d], 0);
        }
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ(demotest::waitFor(demos[d], 120), 0) << demotest::readFile(logs[d]);
    }
}

} // namespace
