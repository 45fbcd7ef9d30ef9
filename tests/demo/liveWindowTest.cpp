// The live view on a real X server: the demo's window, photographed from the X screen, shows the
// scene rather than a black or empty window.
#include "demoProcess.h"
#include "testFiles.h"

#include "engine/gfxHostImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// An Xvfb server on a display number it picks itself; stopped by the destructor.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& dir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        _pid = demotest::spawn(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            dir + "/xvfb.log");
        close(fds[1]);
        // Xvfb writes the display number once it accepts connections.
        std::string number;
        char c;
        while (_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) _display = ":" + number;
    }
    ~VirtualDisplay() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            demotest::waitFor(_pid, 10);
        }
    }
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

// A virtual X display for one test, skipped when the tools it needs are missing.
class DemoLiveWindow : public ::testing::Test {
protected:
    void start(std::initializer_list<const char*> tools) {
        for (const char* tool : tools)
            if (!demotest::inPath(tool)) GTEST_SKIP() << tool << " is not installed";
        _x = std::make_unique<VirtualDisplay>(dir.path());
        if (_x->display().empty())
            GTEST_SKIP() << "Xvfb did not start: " << testsupport::fileText(dir.path() + "/xvfb.log");
        env = {"DISPLAY=" + _x->display()};
        // The X, GL and D-Bus client libraries under the live view keep allocations to the end of
        // the process, which a leak-checking build would report as the demo's; the demo's own check
        // of memory and display objects still runs and sets its exit code.
        const char* asan = std::getenv("ASAN_OPTIONS");
        demoEnv = {env[0], std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0"};
    }

    demotest::TempDir dir;
    std::vector<std::string> env;     // for X tools
    std::vector<std::string> demoEnv; // for the demo

private:
    std::unique_ptr<VirtualDisplay> _x;
};

TEST_F(DemoLiveWindow, XScreenShowsTheScene) {
    start({"Xvfb", "xwd", "convert"});
    if (IsSkipped()) return;

    const std::string out = dir.path() + "/out";
    const pid_t demo = demotest::spawn({GFXDEMO_PATH, "--window", "--frames", "40", "--out", out},
                                       dir.path() + "/demo.log", demoEnv);
    ASSERT_GT(demo, 0);
    // The first phase's screenshot is written after 40 shown frames: the window is up by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(out, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
            if (it->path().filename().string().rfind("1-", 0) == 0) shown = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(shown) << testsupport::fileText(dir.path() + "/demo.log");

    const std::string xwd = dir.path() + "/screen.xwd", png = dir.path() + "/screen.png";
    EXPECT_EQ(demotest::run({"xwd", "-root", "-silent", "-out", xwd}, dir.path() + "/xwd.log", 30, env), 0);
    EXPECT_EQ(demotest::run({"convert", xwd, png}, dir.path() + "/convert.log", 30), 0);
    EXPECT_EQ(demotest::waitFor(demo, 120), 0) << testsupport::fileText(dir.path() + "/demo.log");

    gfxHostImage screen;
    ASSERT_NE(screen.loadImage(png.c_str()), 0) << testsupport::fileText(dir.path() + "/convert.log");
    // The scene has many colours over most of the window; a black, unpainted or single-colour
    // window has one or two.
    const size_t bpp = screen.bytesPerPixel(), count = static_cast<size_t>(screen._width) * screen._height;
    std::set<uint32_t> colours;
    size_t lit = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = screen._data + i * bpp;
        colours.insert(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
        if (p[0] + p[1] + p[2] > 48) ++lit;
    }
    EXPECT_GT(colours.size(), 200u);
    EXPECT_GT(lit, count / 4) << "lit pixels: " << lit << " of " << count;
}

TEST_F(DemoLiveWindow, KeysSwitchChangeTheDisplayAndQuit) {
    start({"Xvfb", "xdotool"});
    if (IsSkipped()) return;

    // Far more frames than the test waits for: only Esc ends this run early.
    const std::string log = dir.path() + "/demo.log";
    const pid_t demo = demotest::spawn(
        {GFXDEMO_PATH, "--window", "--frames", "100000", "--out", dir.path() + "/out"}, log, demoEnv);
    ASSERT_GT(demo, 0);
    const std::string xdotoolLog = dir.path() + "/xdotool.log";
    auto press = [&](const char* key) {
        return demotest::run(
            {"xdotool", "search", "--sync", "--name", "gfxdd7 demo", "windowfocus", "--sync", "key", key},
            xdotoolLog, 30, env);
    };
    EXPECT_EQ(press("f"), 0) << testsupport::fileText(xdotoolLog);
    EXPECT_TRUE(demotest::waitForText(log, "bitmaps created anew and reloaded after the switch", 60))
        << testsupport::fileText(log);
    EXPECT_EQ(press("d"), 0) << testsupport::fileText(xdotoolLog);
    EXPECT_TRUE(demotest::waitForText(log, "bitmaps created anew and reloaded after the outside change", 60))
        << testsupport::fileText(log);
    EXPECT_EQ(press("Escape"), 0) << testsupport::fileText(xdotoolLog);
    EXPECT_EQ(demotest::waitFor(demo, 60), 0) << testsupport::fileText(log);
    const std::string text = testsupport::fileText(log);
    EXPECT_NE(text.find("switch to full screen"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing leaked"), std::string::npos) << text;

    // Each key began a phase of its own in the table; the phases it ended have their screenshots:
    // the windowed desktop before F, the full screen at the window's size before D.
    EXPECT_NE(text.find("\nkey-fullscreen "), std::string::npos) << text;
    EXPECT_NE(text.find("\nkey-outside-change "), std::string::npos) << text;
    std::map<std::string, int> widths; // screenshot name prefix -> width
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(dir.path() + "/out", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (const char* prefix : {"1-windowed-frame", "2-key-fullscreen-frame"}) {
            if (name.rfind(prefix, 0) != 0) continue;
            EXPECT_NE(text.find(name), std::string::npos) << name << " is not in the table:\n" << text;
            gfxHostImage shot;
            ASSERT_NE(shot.loadImage(it->path().c_str()), 0) << name;
            widths[prefix] = shot._width;
        }
    }
    EXPECT_EQ(widths["1-windowed-frame"], 1024) << "the whole desktop";
    EXPECT_EQ(widths["2-key-fullscreen-frame"], 800) << "the full-screen mode";
}

} // namespace
