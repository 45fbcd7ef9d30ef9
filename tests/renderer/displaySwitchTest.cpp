// Run-time switches between windowed and full screen, and display changes made by others.
#include "rendererFixture.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostLog.h"

namespace {

using softdd::Method;
using Modes = std::vector<std::array<int, 3>>;

struct CountingFactory : gfxHostBitmapFactory {
    int resets = 0;
    int resetBitmaps() override {
        ++resets;
        return gfxHostBitmapFactory::resetBitmaps();
    }
};

// The lines of a switch that are the renderer's own (headings and mode tests), in order.
std::vector<std::string> switchLines() {
    std::vector<std::string> lines;
    for (const std::string& line : capturedLog()) {
        const std::string text = line.substr(2);
        if (text.rfind("\n^CFFFFFFInit", 0) == 0 || text.rfind("^CFFFFFF", 0) == 0 ||
            text.rfind("...TestMode", 0) == 0 || text.rfind("...Mode:", 0) == 0)
            lines.push_back(text);
    }
    return lines;
}

struct SwitchCase {
    const char* what;
    bool fromFullscreen;
    std::array<int, 3> desktop;
    Modes modes;
    int fullscreenAsked; // written before the switch
    int result;
    std::vector<std::string> lines;
    int fullscreenAfter, colorBitsAfter;
    bool chainReplaced;
    int32_t coopFlags;
    int displayBpp; // full screen afterwards: the display's depth; 0: the desktop's mode
};

const Modes kModes16And32 = {
    {800, 600, 16}, {800, 600, 32}, {1024, 768, 24}, {1280, 1024, 32}, {640, 480, 32}};

const char* const kInitWindowed = "\n^CFFFFFFInit Windowed Mode...^c\f";
const char* const kWindowedDone = "^CFFFFFFWindowed Mode Initialized!^c\n\f";
const char* const kInitFullscreen = "\n^CFFFFFFInit Fullscreen Mode...^c\f";
const char* const kFullscreenDone = "^CFFFFFFFullscreen Mode Initialized!^c\n\f";

// clang-format off
const SwitchCase kSwitchCases[] = {
    {"full screen asked while in force", true, {1024, 768, 32}, kModes16And32, 1,
     0, {}, 1, 16, false, 0x13, 16},
    {"windowed asked while in force", false, {1024, 768, 32}, kModes16And32, 0,
     0, {}, 0, 16, false, 0x8, 0},
    {"to windowed on a roomy desktop", true, {1280, 1024, 32}, kModes16And32, 0,
     1, {"...TestMode( 800, 600, 32, windowed ): ", kInitWindowed, kWindowedDone}, 0, 32, true, 0x8, 0},
    {"to windowed on a small desktop", true, {640, 480, 32}, kModes16And32, 0,
     0, {"...TestMode( 800, 600, 32, windowed ): "}, 1, 32, false, 0x13, 16},
    {"to full screen from a 24-bit desktop", false, {1024, 768, 24}, kModes16And32, 1,
     1, {"...TestMode( 800, 600, 24, fullscreen ): ", "...Mode: 800x600x24: ^CFF0000Failed^c\f",
         "...TestMode( 800, 600, 16, fullscreen ): ", kInitFullscreen, kFullscreenDone},
     1, 16, true, 0x13, 16},
    {"to full screen without a mode of the window size", false, {1024, 768, 32},
     {{1024, 768, 32}, {640, 480, 16}}, 1,
     0, {"...TestMode( 800, 600, 32, fullscreen ): ", "...Mode: 800x600x32: ^CFF0000Failed^c\f",
         "...TestMode( 800, 600, 16, fullscreen ): ", "...Mode: 800x600x16: ^CFF0000Failed^c\f",
         "...TestMode( 800, 600, 32, fullscreen ): ", "...Mode: 800x600x32: ^CFF0000Failed^c\f",
         "...TestMode( 800, 600, 24, fullscreen ): ", "...Mode: 800x600x24: ^CFF0000Failed^c\f"},
     1, 24, false, 0x8, 0},
};
// clang-format on

using DisplaySwitchTest = RendererTest;

TEST_F(DisplaySwitchTest, SwitchesFollowTheSettingWhenTheNewModeCanBeUsed) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(c.what);
        softdd::setDesktopMode(c.desktop[0], c.desktop[1], c.desktop[2]);
        useModes(c.modes);
        writeSettings({{"Fullscreen", c.fromFullscreen ? 1 : 0}, {"ColorBits", 16}});
        dropMessages();
        Renderer renderer;
        ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
        ASSERT_EQ((Device::_coopFlags & 1) != 0, c.fromFullscreen);
        // The pump of the switch hands the renderer the notification of its own mode change.
        gfxHost::setRenderer(&renderer);
        Platform::MessagePump();
        const int restoresBefore = softdd::windowInfo(_window).restoreCalls;
        writeSettings({{"Fullscreen", c.fullscreenAsked}, {"ColorBits", setting("ColorBits")}});
        gfxHostLog::clearCapture();
        softdd::clearJournal();
        CountingFactory factory;

        EXPECT_EQ(renderer.setFullscreen(_window, &factory), c.result);
        EXPECT_EQ(switchLines(), c.lines);
        EXPECT_EQ(setting("Fullscreen"), c.fullscreenAfter);
        EXPECT_EQ(setting("ColorBits"), c.colorBitsAfter);
        EXPECT_EQ(factory.resets, c.chainReplaced ? 1 : 0);
        EXPECT_EQ(Device::_coopFlags, c.coopFlags);
        ASSERT_NE(Device::_primary, nullptr);
        EXPECT_EQ(softdd::countCalls(Method::CreateSurface) > 0, c.chainReplaced);
        EXPECT_EQ(softdd::windowInfo(_window).restoreCalls - restoresBefore, c.result);
        EXPECT_FALSE(renderer._displayChangePending) << "the switch's own change is never recorded";
        const softdd::Mode mode = softdd::currentMode();
        if (c.displayBpp) {
            EXPECT_EQ(mode.width, 800);
            EXPECT_EQ(mode.bpp, c.displayBpp);
        } else {
            EXPECT_EQ(mode.width, c.desktop[0]);
            EXPECT_EQ(mode.bpp, c.desktop[2]);
        }
        if (c.result == 1) {
            EXPECT_EQ(renderer.renderFrame(), 1);
        }

        gfxHost::setRenderer(nullptr);
        shutDown(renderer);
        softdd::setDesktopMode(1024, 768, 32);
    }
}

// Every test of a switch reads the settings afresh (ColorBits first); after the tests one reading
// of Fullscreen decides every step, so that a refused read cannot build one mode and announce another.
TEST_F(DisplaySwitchTest, SwitchTestsReadTheSettingsAfreshAndOneReadingDecides) {
    softdd::setDesktopMode(1024, 768, 24);
    useModes(kModes16And32);
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    writeSettings({{"Fullscreen", 1}});
    softdd::clearJournal();
    CountingFactory factory;
    ASSERT_EQ(renderer.setFullscreen(_window, &factory), 1);
    EXPECT_EQ(settingsAccesses(),
              (std::vector<std::string>{"Fullscreen", "Fullscreen", "ColorBits=24", "ColorBits", "Fullscreen",
                                        "Fullscreen", "ColorBits=16", "ColorBits", "Fullscreen", "Fullscreen",
                                        "ColorBits"}));
    dropMessages();
    shutDown(renderer);
}

// A chain that cannot be built leaves the switch half-done: no chain, no closing line, no restore.
// The level asked for is set by then, but an incomplete chain is no mode in force: the host's
// retry of the same switch builds it.
TEST_F(DisplaySwitchTest, ChainThatCannotBeRebuilt) {
    softdd::setDesktopMode(1280, 1024, 32);
    writeSettings({{"Fullscreen", 1}, {"ColorBits", 16}});
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    writeSettings({{"Fullscreen", 0}, {"ColorBits", 16}});
    const int restoresBefore = softdd::windowInfo(_window).restoreCalls;
    gfxHostLog::clearCapture();
    softdd::scriptResult(Method::CreateSurface, DDERR_GENERIC);
    CountingFactory factory;

    EXPECT_EQ(renderer.setFullscreen(_window, &factory), 0);
    EXPECT_EQ(factory.resets, 1);
    EXPECT_EQ(Device::_primary, nullptr);
    EXPECT_EQ(Device::_backbuffer, nullptr);
    EXPECT_EQ(softdd::windowInfo(_window).restoreCalls, restoresBefore);
    EXPECT_EQ(switchLines(),
              (std::vector<std::string>{"...TestMode( 800, 600, 32, windowed ): ", kInitWindowed}));
    EXPECT_EQ(capturedLog().back(), report("DDERR_GENERIC", "s_createPrimarySurface()", kGenericText));
    // Nothing to draw on: the frame operations do nothing.
    softdd::clearJournal();
    renderer.clearFrame(0);
    EXPECT_EQ(renderer.renderFrame(), 0);
    EXPECT_EQ(softdd::countCalls(Method::Blt), 0u);

    gfxHostLog::clearCapture();
    EXPECT_EQ(renderer.setFullscreen(_window, &factory), 1);
    EXPECT_EQ(switchLines(), (std::vector<std::string>{
                                 "...TestMode( 800, 600, 32, windowed ): ", kInitWindowed, kWindowedDone}));
    EXPECT_EQ(Device::_coopFlags, 0x8);
    EXPECT_EQ(renderer.renderFrame(), 1);
    EXPECT_EQ(renderer.setFullscreen(_window, &factory), 0) << "now windowed is in force";
    shutDown(renderer);
}

// Each step of the chain that fails part-way leaves it incomplete, and the retry of the switch
// rebuilds it in the mode asked for, announced as that mode.
TEST_F(DisplaySwitchTest, RetryAfterAFailedStepBuildsTheModeAskedFor) {
    for (const Method failing : {Method::SetCooperativeLevel, Method::SetDisplayMode, Method::CreateSurface,
                                 Method::GetAttachedSurface, Method::GetSurfaceDesc}) {
        SCOPED_TRACE(softdd::methodName(failing));
        writeSettings({{"Fullscreen", 0}});
        Renderer renderer;
        ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
        gfxHost::setRenderer(&renderer);
        writeSettings({{"Fullscreen", 1}});
        CountingFactory factory;
        softdd::scriptResult(failing, DDERR_GENERIC);
        EXPECT_EQ(renderer.setFullscreen(_window, &factory), 0);
        EXPECT_EQ(renderer.renderFrame(), 0);
        gfxHostLog::clearCapture();
        EXPECT_EQ(renderer.setFullscreen(_window, &factory), 1);
        const auto lines = switchLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kFullscreenDone);
        EXPECT_EQ(Device::_coopFlags, 0x13);
        EXPECT_EQ(renderer.renderFrame(), 1);
        gfxHost::setRenderer(nullptr);
        dropMessages();
        shutDown(renderer);
        softdd::clearScripts();
        softdd::setDesktopMode(1024, 768, 32);
    }
}

TEST_F(DisplaySwitchTest, OwnChangeIsSwallowedOnceAndOthersAreRecorded) {
    writeSettings({{"Fullscreen", 1}, {"ColorBits", 16}});
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    ASSERT_TRUE(renderer._expectDisplayChange);
    softdd::clearJournal();
    gfxHostLog::clearCapture();

    HWND other = softdd::createWindow(0, 0, 320, 200);
    EXPECT_FALSE(renderer.displayChanged(other, 800, 600, 16));
    EXPECT_FALSE(renderer._expectDisplayChange);
    EXPECT_FALSE(renderer._displayChangePending);
    EXPECT_EQ(renderer._window, _window);

    EXPECT_FALSE(renderer.displayChanged(other, 1024, 768, 32));
    EXPECT_TRUE(renderer._displayChangePending);
    EXPECT_EQ(renderer._window, other);
    EXPECT_FALSE(renderer.displayChanged(_window, 1280, 1024, 24));
    EXPECT_EQ(renderer._window, _window);
    EXPECT_EQ(renderer._changedWidth, 1280);
    EXPECT_EQ(renderer._changedHeight, 1024);
    EXPECT_EQ(renderer._changedBitsPerPixel, 24);
    EXPECT_TRUE(softdd::journal().empty());
    EXPECT_TRUE(capturedLog().empty());
    shutDown(renderer);
}

TEST_F(DisplaySwitchTest, OutsideChangeIsFollowedOnceBetweenFrames) {
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    ASSERT_FALSE(renderer._expectDisplayChange);
    CountingFactory factory;
    gfxHostLog::clearCapture();
    softdd::clearJournal();
    EXPECT_FALSE(renderer.extDisplayChanged(&factory));
    EXPECT_EQ(factory.resets, 0);
    EXPECT_TRUE(capturedLog().empty());
    EXPECT_TRUE(softdd::journal().empty());

    ASSERT_TRUE(softdd::changeDisplayModeExternally(1280, 1024, 16));
    EXPECT_EQ(renderer.renderFrame(), 0) << "the old chain belongs to the old mode";
    gfxHost::setRenderer(&renderer);
    Platform::MessagePump();
    gfxHost::setRenderer(nullptr);
    EXPECT_TRUE(renderer._displayChangePending);
    gfxHostLog::clearCapture();
    EXPECT_TRUE(renderer.extDisplayChanged(&factory));
    EXPECT_EQ(factory.resets, 1);
    EXPECT_FALSE(renderer._displayChangePending);
    const auto log = capturedLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), progress("^CFFFFFFExternalDisplayChanged( ^C00FF001280x1024x16^c ):^c\f"));
    EXPECT_EQ(renderer._desktopWidth, 1280);
    EXPECT_EQ(Device::_bitsPerPixel, 16);
    EXPECT_EQ(renderer.renderFrame(), 1);
    EXPECT_FALSE(renderer.extDisplayChanged(&factory));
    shutDown(renderer);
}

// A failed rebuild is handled (true, the level-2 line) but stays pending, so that the next call
// rebuilds once the mode can be used, rather than leaving no chain until the next switch.
TEST_F(DisplaySwitchTest, FailedRebuildAfterAnOutsideChangeIsTriedAgainAtTheNextCall) {
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    ASSERT_TRUE(softdd::changeDisplayModeExternally(640, 480, 16));
    renderer.displayChanged(_window, 640, 480, 16);
    gfxHostLog::clearCapture();
    CountingFactory factory;
    // 640 x 480 is too small for a window, and the mode list has no 800 x 600 at the fallback depths.
    useModes({{640, 480, 16}});
    EXPECT_TRUE(renderer.extDisplayChanged(&factory));
    EXPECT_TRUE(renderer._displayChangePending);
    const auto log = capturedLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), logEntry(2, "...failed to change display mode...hoping for the best.\f"));
    EXPECT_EQ(Device::_primary, nullptr);
    EXPECT_EQ(renderer.renderFrame(), 0);

    // The failed choice left Fullscreen 1; the next call finds the window's size in the list.
    useModes({{640, 480, 16}, {800, 600, 16}});
    EXPECT_TRUE(renderer.extDisplayChanged(&factory));
    EXPECT_FALSE(renderer._displayChangePending);
    EXPECT_EQ(factory.resets, 2);
    EXPECT_EQ(renderer.renderFrame(), 1);
    EXPECT_FALSE(renderer.extDisplayChanged(&factory));
    shutDown(renderer);
}

// A rebuild that keeps failing is tried again at a growing pause, counted in calls: at calls 1, 2,
// 4, 8, 16, ... of a streak, each attempt resetting the bitmaps; the calls between do nothing and
// answer false, and the level-2 line comes once per streak. A new outside change ends the pause.
TEST_F(DisplaySwitchTest, RebuildThatKeepsFailingIsTriedAtAGrowingPauseAndReportedOncePerStreak) {
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    ASSERT_TRUE(softdd::changeDisplayModeExternally(640, 480, 16));
    renderer.displayChanged(_window, 640, 480, 16);
    useModes({{640, 480, 16}});
    CountingFactory factory;
    gfxHostLog::clearCapture();
    const auto attempts = [] {
        int n = 0;
        for (const std::string& line : capturedLog())
            n += line.find("ExternalDisplayChanged(") != std::string::npos;
        return n;
    };
    std::vector<int> attemptedAt;
    for (int call = 1; call <= 40; ++call) {
        const int before = attempts();
        const bool handled = renderer.extDisplayChanged(&factory);
        EXPECT_EQ(handled, attempts() > before) << "call " << call;
        if (handled) attemptedAt.push_back(call);
        EXPECT_TRUE(renderer._displayChangePending);
    }
    EXPECT_EQ(attemptedAt, (std::vector<int>{1, 2, 4, 8, 16, 32}));
    EXPECT_EQ(factory.resets, 6);
    int reports = 0;
    for (const auto& entry : gfxHostLog::captured())
        reports +=
            entry.level == 2 && entry.text == "...failed to change display mode...hoping for the best.\f";
    EXPECT_EQ(reports, 1);

    // Another outside change (recorded, not taken for the renderer's own): the next call tries at
    // once, and a usable mode ends the streak.
    renderer._expectDisplayChange = false;
    renderer.displayChanged(_window, 640, 480, 16);
    useModes({{640, 480, 16}, {800, 600, 16}});
    EXPECT_TRUE(renderer.extDisplayChanged(&factory));
    EXPECT_FALSE(renderer._displayChangePending);
    EXPECT_EQ(renderer.renderFrame(), 1);
    shutDown(renderer);
}

// A full-screen mode equal to the desktop's changes nothing on the display, so no notification
// consumes the expectation: the switch lets it go after pumping its messages, and the next
// outside change is recorded.
TEST_F(DisplaySwitchTest, SwitchWithoutADisplayChangeLetsTheNextOutsideChangeThrough) {
    softdd::setDesktopMode(800, 600, 16);
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    writeSettings({{"Fullscreen", 1}});
    CountingFactory factory;
    gfxHost::setRenderer(&renderer);
    ASSERT_EQ(renderer.setFullscreen(_window, &factory), 1);
    EXPECT_EQ(softdd::currentMode().bpp, 16);
    EXPECT_FALSE(renderer._expectDisplayChange);
    ASSERT_TRUE(softdd::changeDisplayModeExternally(1024, 768, 32));
    Platform::MessagePump();
    EXPECT_FALSE(renderer._expectDisplayChange);
    EXPECT_TRUE(renderer._displayChangePending);
    gfxHost::setRenderer(nullptr);
    shutDown(renderer);
}

} // namespace
