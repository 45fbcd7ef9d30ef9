// Two demos on one settings file, as two copies of a game would be, the second started a little
// later each round, so that each one's switches and rebuilds meet the other's writes of the same
// setting at another point of its script. Both run their whole script.
#include "demoProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(DemoSharedSettings, TwoDemosOnOneSettingsFileBothRun) {
    demotest::TempDir out;
    ASSERT_FALSE(out.path().empty());
    const std::string settings = out.path() + "/shared.ini";
    // A phase of 30 frames lasts some milliseconds and a start-up some tens: the offsets cover the
    // overlaps of every phase of one with every phase of the other.
    for (int offset = 0; offset <= 140; offset += 20) {
        SCOPED_TRACE("second demo " + std::to_string(offset) + " ms later");
        pid_t demos[2];
        std::string logs[2];
        for (int d = 0; d < 2; ++d) {
            if (d == 1) std::this_thread::sleep_for(std::chrono::milliseconds(offset));
            logs[d] = out.path() + "/demo" + std::to_string(d) + ".log";
            demos[d] = demotest::spawn({GFXDEMO_PATH, "--frames", "30", "--settings", settings, "--out",
                                        out.path() + "/out" + std::to_string(d)},
                                       logs[d]);
            ASSERT_GT(demos[d], 0);
        }
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ(demotest::waitFor(demos[d], 120), 0) << demotest::readFile(logs[d]);
    }
}

} // namespace
