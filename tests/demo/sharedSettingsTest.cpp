// Two demos on one settings file, as two copies of a game would be, the second started each round
// once the first has reached another point of its script (a line of its log), so that each one's
// switches and rebuilds meet the other's writes of the same setting at another point of its
// script. Both run their whole script.
#include "demoProcess.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DemoSharedSettings, TwoDemosOnOneSettingsFileBothRun) {
    demotest::TempDir out;
    ASSERT_FALSE(out.path().empty());
    const std::string settings = out.path() + "/shared.ini";
    // Where the first demo is when the second starts: at once, then after each step of its script
    // that reads or writes the settings (set-up begun with the settings not read yet, started on
    // them, about to write Fullscreen=1, switched, the outside change and the renderer following it,
    // about to write Fullscreen=0, switched back). The second's own start-up meets what follows.
    const char* const kPoints[] = {"",
                                   "frames per phase",
                                   "DirectDraw7 Initialized!",
                                   "switch to full screen",
                                   "Fullscreen Mode Initialized!",
                                   "another program changes the display",
                                   "the renderer followed the outside change",
                                   "switch to windowed",
                                   "Windowed Mode Initialized!"};
    for (size_t round = 0; round < std::size(kPoints); ++round) {
        const std::string point = kPoints[round];
        SCOPED_TRACE("second demo started at the first's \"" + point + "\"");
        pid_t demos[2];
        std::string logs[2];
        for (int d = 0; d < 2; ++d) {
            if (d == 1) {
                EXPECT_TRUE(demotest::waitForText(logs[0], point, 120)) << testsupport::fileText(logs[0]);
            }
            // A log of its own each round: the last round's holds every point already.
            logs[d] = out.path() + "/demo" + std::to_string(round) + "-" + std::to_string(d) + ".log";
            demos[d] = demotest::spawn({GFXDEMO_PATH, "--frames", "30", "--settings", settings, "--out",
                                        out.path() + "/out" + std::to_string(d)},
                                       logs[d]);
            ASSERT_GT(demos[d], 0);
        }
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ(demotest::waitFor(demos[d], 120), 0) << testsupport::fileText(logs[d]);
    }
}

// A settings file just under the size limit: no write of the demo or the renderer takes it past
// the limit, so every later start reads it and runs.
TEST(DemoSharedSettings, ASettingsFileNearTheLimitNeverLocksTheUserOut) {
    constexpr size_t kLimit = static_cast<size_t>(1) << 20;
    demotest::TempDir out;
    for (const size_t room : {static_cast<size_t>(5), static_cast<size_t>(13), static_cast<size_t>(40)}) {
        SCOPED_TRACE(std::to_string(room) + " bytes below the limit");
        const std::string settings = out.path() + "/near" + std::to_string(room) + ".ini";
        std::string text = "[gfxdd7]\nFullscreen=0\n;";
        text += std::string(kLimit - room - text.size() - 1, 'x') + "\n";
        std::ofstream(settings, std::ios::binary) << text;
        for (int run = 1; run <= 3; ++run) {
            const std::string log = out.path() + "/near.log";
            EXPECT_EQ(demotest::run(
                          {GFXDEMO_PATH, "--frames", "1", "--settings", settings, "--out", out.path() + "/o"},
                          log, 60),
                      0)
                << "run " << run << ":\n"
                << testsupport::fileText(log);
            EXPECT_LE(std::filesystem::file_size(settings), kLimit) << "run " << run;
        }
    }
}

// Whoever may only read the folder and the settings can hold a reader's lock on them: it holds
// the demo up not at all. Something planted at the demo's lock file stops it at once with the
// reason, and nothing is written through it.
TEST(DemoSharedSettings, NeighboursLocksAndPlantedLockFilesNeitherHangNorGoUnsaid) {
    demotest::TempDir out;
    const std::string settings = out.path() + "/gfxdd7.ini";
    std::ofstream(settings) << "[gfxdd7]\nFullscreen=0\n";
    const std::string lock = out.path() + "/.gfxdd7.ini.lock";
    std::ofstream(lock).flush();
    const int folder = open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int lockFile = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    const int settingsFile = open(settings.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(folder >= 0 && lockFile >= 0 && settingsFile >= 0);
    for (int fd : {folder, lockFile, settingsFile})
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const std::string log = out.path() + "/demo.log";
    EXPECT_EQ(
        demotest::run({GFXDEMO_PATH, "--frames", "1", "--settings", settings, "--out", out.path() + "/o"},
                      log, 60),
        0)
        << testsupport::fileText(log);
    for (int fd : {folder, lockFile, settingsFile})
        close(fd);

    const std::string victim = out.path() + "/victim";
    std::filesystem::remove(lock);
    ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0);
    EXPECT_EQ(
        demotest::run({GFXDEMO_PATH, "--frames", "1", "--settings", settings, "--out", out.path() + "/o"},
                      log, 60),
        4);
    const std::string text = testsupport::fileText(log);
    EXPECT_NE(text.find("cannot be locked"), std::string::npos) << text;
    EXPECT_NE(text.find("symbolic link"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(victim));
}

// A settings folder that takes no writes, holding the settings a run leaves: the demo starts,
// since its start-up changes nothing in the file, says that it goes on without its lock, and the
// switch that would change the file is refused with the reason, the file left as it was.
TEST(DemoSharedSettings, AReadOnlySettingsFolderStartsOnTheSettingsItHolds) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind the superuser";
    demotest::TempDir out;
    const std::string folder = out.path() + "/settings";
    std::filesystem::create_directory(folder);
    const std::string settings = folder + "/gfxdd7.ini";
    const std::string log = out.path() + "/demo.log";
    const std::vector<std::string> argv = {GFXDEMO_PATH, "--frames",       "1", "--settings", settings,
                                           "--out",      out.path() + "/o"};
    ASSERT_EQ(demotest::run(argv, log, 60), 0) << testsupport::fileText(log);
    std::filesystem::remove(folder + "/.gfxdd7.ini.lock");
    const std::string before = testsupport::fileText(settings);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(demotest::run(argv, log, 60), 1) << testsupport::fileText(log);
    const std::string text = testsupport::fileText(log);
    EXPECT_NE(text.find("going on without the settings lock"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot write the settings file '" + settings + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing leaked"), std::string::npos) << text;
    EXPECT_EQ(testsupport::fileText(settings), before);
    chmod(folder.c_str(), 0755);
}

} // namespace
