// What the demo answers to bad command lines and unusable paths: a clear reason and an exit code
// that says what went wrong, before anything is drawn.
#include "demoProcess.h"
#include "testFiles.h"

#include "host/gfxdd7Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

struct BadRun {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message; // part of what the demo prints
};

TEST(DemoCommandLine, BadRunsSayWhatIsWrong) {
    demotest::TempDir out;
    ASSERT_FALSE(out.path().empty());
    const std::string file = out.path() + "/plain-file";
    std::ofstream(file) << "not a folder";
    // A settings file far larger than any real one.
    const std::string huge = out.path() + "/huge.ini";
    std::ofstream(huge) << "[gfxdd7]\n;" << std::string(static_cast<size_t>(2) << 20, 'x') << "\n";
    // An asset file that cannot be written: a folder stands in its place.
    std::filesystem::create_directories(out.path() + "/blocked/assets/orb.png");
    const BadRun runs[] = {
        {{"--frames", "0"}, 2, "--frames"},
        {{"--frames", "12x"}, 2, "--frames"},
        {{"--frames"}, 2, "--frames needs a value"},
        {{"--desktop", "1024x768"}, 2, "--desktop"},
        {{"--desktop", "1024x768x8"}, 2, "--desktop"},
        {{"--desktop", "-5x768x16"}, 2, "--desktop"},
        // The limit that was passed is the one named, not another part of the value.
        {{"--desktop", "99999x99999x32"}, 2, "from 1 to 8192"},
        {{"--desktop", "1024x768x8"}, 2, "a BPP of 16, 24 or 32"},
        // A missing value is never taken from the option after it.
        {{"--frames", "--size", "800x600"},
         2,
         "--frames needs a value (the next argument is the option --size)"},
        {{"--layout", "333"}, 2, "--layout wants one of 565, 555, bgr565, 444"},
        {{"--size", "800"}, 2, "--size"},
        {{"--window=yes"}, 2, "--window takes no value"},
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        {{"--out", ""}, 2, "--out"},
        {{"--out", file + "/sub"}, 5, "output folder"},
        {{"--settings", file + "/sub/gfxdd7.ini"}, 4, "settings"},
        {{"--settings", huge}, 4, "cannot write the settings file '" + huge + "': it is too large"},
        {{"--plugin", out.path() + "/missing.so"}, 3, "missing.so"},
        {{"--plugin", file}, 3, "cannot open plug-in " + file},
        {{"--plugin", DATA_ENTRY_PLUGIN_PATH}, 3, "its entry point CreateGfxSubsystem is not a function"},
        {{"--out", out.path() + "/blocked"}, 5, "cannot write the asset"},
        // No windowed mode on so small a desktop and no full-screen mode of that size.
        {{"--desktop", "640x480x16", "--size", "1000x700"}, 4, "initialize returned 0"},
        // Windowed works, but no full-screen mode has the window's size: the switch is refused.
        {{"--size", "700x500", "--frames", "1"},
         1,
         "setFullscreen refused or failed the switch to full screen"},
    };
    for (const BadRun& run : runs) {
        std::vector<std::string> argv = {GFXDEMO_PATH, "--out", out.path() + "/o"};
        argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
        std::string shown;
        for (const std::string& a : run.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const std::string log = out.path() + "/demo.log";
        EXPECT_EQ(demotest::run(argv, log, 60), run.exitCode);
        EXPECT_NE(testsupport::fileText(log).find(run.message), std::string::npos)
            << testsupport::fileText(log);
    }
}

// The demo's own failures are on stderr, apart from the renderer's log on stdout.
TEST(DemoCommandLine, FailuresGoToStderrAndTheLogToStdout) {
    demotest::TempDir out;
    const std::string log = out.path() + "/stdout.log", errors = out.path() + "/stderr.log";
    EXPECT_EQ(
        demotest::run({GFXDEMO_PATH, "--out", out.path() + "/o", "--plugin", out.path() + "/missing.so"}, log,
                      60, {}, errors),
        3);
    const std::string reason = "gfxdemo: cannot open plug-in " + out.path() + "/missing.so: ";
    EXPECT_EQ(testsupport::fileText(errors).rfind(reason, 0), 0u) << testsupport::fileText(errors);
    EXPECT_EQ(testsupport::fileText(log).find("missing.so"), std::string::npos) << testsupport::fileText(log);
    EXPECT_NE(testsupport::fileText(log).find("[demo] desktop"), std::string::npos)
        << testsupport::fileText(log);
}

// A desktop too small for a window: start-up falls back to full screen and the switch back to
// windowed is refused, so every phase named for a mode shows full screen and is named so.
TEST(DemoCommandLine, ScreenshotsAreNamedForTheModeShown) {
    demotest::TempDir out;
    const std::string log = out.path() + "/demo.log";
    EXPECT_EQ(demotest::run({GFXDEMO_PATH, "--desktop", "640x480x16", "--size", "640x480", "--frames", "1",
                             "--out", out.path() + "/o"},
                            log, 60),
              1)
        << testsupport::fileText(log);
    std::vector<std::string> shots;
    for (const auto& entry : std::filesystem::directory_iterator(out.path() + "/o"))
        if (entry.path().extension() == ".png") shots.push_back(entry.path().filename().string());
    std::sort(shots.begin(), shots.end());
    EXPECT_EQ(shots, (std::vector<std::string>{"1-fullscreen-frame0000.png", "2-fullscreen-frame0001.png",
                                               "3-outside-change-frame0002.png",
                                               "4-fullscreen-again-frame0003.png"}));
}

TEST(DemoCommandLine, LeakAfterShutdownGivesItsExitCode) {
    demotest::TempDir out;
    const std::string log = out.path() + "/leak.log";
    ASSERT_EQ(
        demotest::run({GFXDEMO_PATH, "--plugin", LEAKY_PLUGIN_PATH, "--frames", "2", "--out", out.path()},
                      log, 60),
        6)
        << testsupport::fileText(log);
    const std::string text = testsupport::fileText(log);
    EXPECT_NE(text.find("the scene is skipped"), std::string::npos) << text;
    EXPECT_NE(text.find("leak after shutdown: 1 memory blocks outstanding"), std::string::npos) << text;
}

TEST(DemoCommandLine, HelpListsOptionsAndExitCodes) {
    demotest::TempDir out;
    const std::string log = out.path() + "/help.log";
    ASSERT_EQ(demotest::run({GFXDEMO_PATH, "--help"}, log, 30), 0);
    const std::string text = testsupport::fileText(log);
    for (const char* word : {"--frames", "--desktop", "--layout", "--settings", "--fullscreen", "--out",
                             "--window", "--plugin", "--version", "exit codes", "6  ", "7  "})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // The usage names the program as it was called.
    EXPECT_EQ(text.rfind(std::string("usage: ") + GFXDEMO_PATH + " [options]\n", 0), 0u) << text;
}

TEST(DemoCommandLine, LiveViewWithoutADisplaySaysSoAndNothingElse) {
    demotest::TempDir out;
    const std::string log = out.path() + "/nodisplay.log";
    EXPECT_EQ(demotest::run({GFXDEMO_PATH, "--window", "--frames", "1", "--out", out.path()}, log, 60,
                            {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "SDL_VIDEODRIVER"}),
              4);
    const std::string text = testsupport::fileText(log);
    EXPECT_NE(text.find("no display to show the live view on"), std::string::npos) << text;
    // Only the demo's and the renderer's own lines: no warning of a library that looked for one.
    EXPECT_EQ(text.find("XDG_RUNTIME_DIR"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nerror:"), std::string::npos) << text;
}

// --version names the demo's own version and the one the loaded plug-in answers, or why the
// plug-in could not be asked; it starts nothing else.
TEST(DemoCommandLine, VersionIsTheDemosAndTheLoadedPluginsAndStartsNothing) {
    demotest::TempDir out;
    const std::string log = out.path() + "/version.log";
    ASSERT_EQ(
        demotest::run({GFXDEMO_PATH, "--version", "--plugin", GFX_PLUGIN_PATH, "--out", out.path() + "/o"},
                      log, 30),
        0);
    EXPECT_EQ(testsupport::fileText(log),
              "gfxdemo " GFXDD7_VERSION_STRING "\nplug-in " GFX_PLUGIN_PATH " " GFXDD7_VERSION_STRING "\n");
    EXPECT_FALSE(std::filesystem::exists(out.path() + "/o")) << "no output folder for --version";

    // A plug-in with only the entry point, and none at all.
    ASSERT_EQ(demotest::run({GFXDEMO_PATH, "--version", "--plugin", LEAKY_PLUGIN_PATH}, log, 30), 0);
    EXPECT_NE(testsupport::fileText(log).find("(it does not say its version)"), std::string::npos)
        << testsupport::fileText(log);
    ASSERT_EQ(demotest::run({GFXDEMO_PATH, "--version", "--plugin", out.path() + "/none.so"}, log, 30), 0);
    EXPECT_NE(testsupport::fileText(log).find("plug-in: not loaded: cannot open plug-in"), std::string::npos)
        << testsupport::fileText(log);
}

} // namespace
