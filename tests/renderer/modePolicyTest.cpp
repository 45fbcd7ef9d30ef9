// Start-up from the settings and the desktop: which mode is chosen, what is written back, and the
// exact log of a start-up and a shutdown.
#include "rendererFixture.h"
#include "engine/gfxHostLog.h"

namespace {

using softdd::Method;
using Modes = std::vector<std::array<int, 3>>;

// Runs the renderer's start-up and shutdown over tables of settings, desktops and display modes,
// and checks which mode is chosen, which settings are written and what is logged. Settings,
// desktop, devices and modes must be in place before initialize(), which reads them as it goes.
// Afterwards the tests look at the Device statics, the journal and the captured log. That state
// outlives a single Renderer, so the loops that start one clear their scripts where they set them
// and shut the renderer down before the next round.
const Modes kEveryDepth = {{640, 480, 16}, {800, 600, 16}, {800, 600, 24}, {800, 600, 32}, {1024, 768, 32}};
// Lacks 24 bits, so a configured ColorBits of 24 forces a fallback.
const Modes k16And32 = {{800, 600, 16}, {800, 600, 32}, {1024, 768, 32}};
// Has no 800 x 600 entry, the size of the window, so full screen cannot succeed with it.
const Modes kNoWindowSize = {{640, 480, 16}, {1024, 768, 32}};

// One start-up: the settings, desktop and modes it finds, then the state it must leave behind. A
// failed start has coopFlags and displayBpp at 0, but its settings may have changed all the same.
struct ModeCase {
    const char* what;
    std::map<std::string, int> settings; // on entry
    std::array<int, 3> desktop;
    Modes modes;
    // Makes the settings writes fail, so the file keeps its entry values. The mode choice then
    // reads the same setting again, and gives up after six attempts at the same write.
    bool settingsReadOnly;
    const char* firstTest; // the first mode-test line
    int result;
    // Attempted writes in order, as key=value, including those that failed.
    std::vector<std::string> writes;
    int fullscreenAfter; // -1: absent from the file
    int colorBitsAfter;
    // 0x8 is DDSCL_NORMAL; 0x13 is DDSCL_FULLSCREEN (0x1), DDSCL_ALLOWREBOOT (0x2) and
    // DDSCL_EXCLUSIVE (0x10) together.
    int32_t coopFlags;        // the level in force afterwards; 0: none set
    // 0 for a windowed start and for a failed one; the checks then turn to the desktop's depth or
    // skip the display.
    int displayBpp;           // full screen: the depth the display was set to at the window size
    // False only for the start that stays windowed throughout; a start that tried full screen
    // leaves it true even when it failed.
    bool expectDisplayChange; // afterwards
};

// clang-format off
const ModeCase kModeCases[] = {
    {"no settings, roomy desktop: windowed",
     {}, {1024, 768, 32}, kEveryDepth, false,
     "800, 600, 32, windowed", 1, {}, -1, -1, 0x8, 0, false},
    {"windowed refused on a small desktop",
     {{"Fullscreen", 0}}, {640, 480, 32}, kEveryDepth, false,
     "800, 600, 32, windowed", 1, {"Fullscreen=1", "ColorBits=16"}, 1, 16, 0x13, 16, true},
    {"full screen as configured",
     {{"Fullscreen", 1}, {"ColorBits", 32}}, {1024, 768, 32}, k16And32, false,
     "800, 600, 32, fullscreen", 1, {}, 1, 32, 0x13, 32, true},
    {"full screen falls back to 16 before 32",
     {{"Fullscreen", 1}, {"ColorBits", 24}}, {1024, 768, 32}, k16And32, false,
     "800, 600, 24, fullscreen", 1, {"ColorBits=16"}, 1, 16, 0x13, 16, true},
    {"full screen finds only 24",
     {{"Fullscreen", 1}, {"ColorBits", 16}}, {1024, 768, 32}, {{800, 600, 24}}, false,
     "800, 600, 16, fullscreen", 1, {"ColorBits=24"}, 1, 24, 0x13, 24, true},
    {"full screen without a mode of the window size",
     {{"Fullscreen", 1}}, {1024, 768, 32}, kNoWindowSize, false,
     "800, 600, 32, fullscreen", 0, {"Fullscreen=0", "Fullscreen=1"}, 1, -1, 0, 0, true},
    {"windowed refused and no mode",
     {{"Fullscreen", 0}}, {640, 480, 32}, kNoWindowSize, false,
     "800, 600, 32, windowed", 0, {"Fullscreen=1"}, 1, -1, 0, 0, true},
    {"Fullscreen 2 is tested windowed and run full screen",
     {{"Fullscreen", 2}, {"ColorBits", 16}}, {1024, 768, 24}, kEveryDepth, false,
     "800, 600, 24, windowed", 1, {}, 2, 16, 0x13, 16, true},
    {"read-only settings, full screen without a mode",
     {{"Fullscreen", 1}}, {1024, 768, 32}, kNoWindowSize, true,
     "800, 600, 32, fullscreen", 0, {"Fullscreen=0", "Fullscreen=0", "Fullscreen=0", "Fullscreen=0",
                                     "Fullscreen=0", "Fullscreen=0"}, 1, -1, 0, 0, true},
    {"read-only settings, windowed refused",
     {{"Fullscreen", 0}}, {640, 480, 32}, kEveryDepth, true,
     "800, 600, 32, windowed", 0, {"Fullscreen=1", "Fullscreen=1", "Fullscreen=1", "Fullscreen=1",
                                   "Fullscreen=1", "Fullscreen=1"}, 0, -1, 0, 0, true},
};
// clang-format on

using ModePolicyTest = RendererTest;

// Two rows deserve care. With Fullscreen 2 the mode test checks the 24-bit desktop as windowed,
// yet the build goes full screen at the configured 16 bits. With ColorBits 24 and modes of 16 and
// 32 bits, the test fails, 16 is tried first and written back.
TEST_F(ModePolicyTest, StartUpChoosesTheModeAndWritesItBack) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.what);
        // Drops the Device state of the previous round, so that a failed start is compared with 0
        // and not with an older cooperative level.
        gfxRestoreInitialDeviceState();
        writeSettings(c.settings);
        softdd::setDesktopMode(c.desktop[0], c.desktop[1], c.desktop[2]);
        useModes(c.modes);
        // 100 is well above the six writes a row makes, so none of them gets through.
        if (c.settingsReadOnly) softdd::scriptResult(Method::WritePrivateProfileStringA, DDERR_GENERIC, 100);
        softdd::clearJournal();
        // The counter runs on across rounds, hence the difference taken below.
        const int restoresBefore = softdd::windowInfo(_window).restoreCalls;

        Renderer renderer;
        EXPECT_EQ(renderer.initialize(_preferences, _window), c.result);
        std::string firstTest;
        // Keeps the first mode-test line alone; a fallback can log further ones.
        for (const std::string& line : capturedLog())
            if (line.find("...TestMode( ") != std::string::npos && firstTest.empty()) firstTest = line;
        EXPECT_EQ(firstTest, progress(std::string("...TestMode( ") + c.firstTest + " ): "));
        EXPECT_EQ(settingsWrites(), c.writes);
        EXPECT_EQ(setting("Fullscreen"), c.fullscreenAfter);
        EXPECT_EQ(setting("ColorBits"), c.colorBitsAfter);
        EXPECT_EQ(Device::_coopFlags, c.coopFlags);
        EXPECT_EQ(renderer._expectDisplayChange, c.expectDisplayChange);
        EXPECT_EQ(renderer._desktopWidth, c.desktop[0]);
        EXPECT_EQ(renderer._desktopHeight, c.desktop[1]);
        EXPECT_EQ(renderer._desktopBitsPerPixel, c.desktop[2]);
        // The primary surface must exist after a successful start and be gone after a failed one.
        EXPECT_EQ(Device::_primary != nullptr, c.result == 1);
        if (c.result == 1) {
            EXPECT_EQ(softdd::windowInfo(_window).restoreCalls - restoresBefore, 2);
            // The host hears of the desktop as it was found, and of the setting.
            const gfxHost::VideoInfo video = gfxHost::videoInfo();
            EXPECT_TRUE(video.set);
            EXPECT_EQ(video.width, c.desktop[0]);
            EXPECT_EQ(video.height, c.desktop[1]);
            EXPECT_EQ(video.bitsPerPixel, c.desktop[2]);
            // Covers all the values in the table: -1 (absent) and 0 mean windowed, 1 and 2 mean
            // full screen.
            EXPECT_EQ(video.fullscreen, c.fullscreenAfter > 0);
            // For the Fullscreen 2 row this is 16 although the desktop has 24; for the windowed
            // row it is the desktop's 32.
            EXPECT_EQ(Device::_bitsPerPixel, c.displayBpp ? c.displayBpp : c.desktop[2]);
        }
        if (c.displayBpp) {
            EXPECT_EQ(softdd::currentMode().bpp, c.displayBpp);
            EXPECT_EQ(softdd::currentMode().width, 800);
        }
        // A write goes through the preferences' text buffer.
        if (!c.writes.empty() && !c.settingsReadOnly) {
            // The buffer holds just the value written last: after "Fullscreen=1" and
            // "ColorBits=16" it reads "16".
            const std::string& last = c.writes.back();
            EXPECT_EQ(std::string(_preferences->settingsText()), last.substr(last.find('=') + 1));
        }

        // A read-only row uses 6 of its 100 scripted failures; the rest would hit the writes of
        // the next round.
        softdd::clearScripts();
        shutDown(renderer);
        softdd::setDesktopMode(1024, 768, 32);
    }
}

// Each step reads the setting it needs at that moment, so a value written by one step is what the
// next one sees; the mode test reads ColorBits before Fullscreen, and so does the choice's log line.
// After the choice one reading of Fullscreen decides every step of the build.
TEST_F(ModePolicyTest, SettingsAreReadStepByStepInOrder) {
    // Read by the build once the mode is settled, in the same order for windowed and full screen.
    const std::vector<std::string> tail = {"Fullscreen", "ColorBits"};
    const struct {
        const char* what;
        std::map<std::string, int> settings;
        // A bare name is a read, name=value a write. In the last row 24 bits is missing from
        // k16And32, so the failed test is followed by another reading of Fullscreen, the write of
        // 16, and a second ColorBits, Fullscreen pair that sees the new value.
        std::vector<std::string> head; // up to the end of the mode choice
    } cases[] = {
        {"windowed", {}, {"MonitorId", "ColorBits", "Fullscreen"}},
        {"full screen as configured",
         {{"Fullscreen", 1}, {"ColorBits", 16}},
         {"MonitorId", "ColorBits", "Fullscreen"}},
        {"full screen after a choice",
         {{"Fullscreen", 1}, {"ColorBits", 24}},
         {"MonitorId", "ColorBits", "Fullscreen", "Fullscreen", "ColorBits=16", "ColorBits", "Fullscreen"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useModes(k16And32);
        writeSettings(c.settings);
        softdd::clearJournal();
        Renderer renderer;
        ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
        std::vector<std::string> expected = c.head;
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(settingsAccesses(), expected);
        shutDown(renderer);
    }
}

// A window lives on the desktop: only the desktop's mode decides, never the window's size.
TEST_F(ModePolicyTest, WindowedTestLooksAtTheDesktopOnly) {
    // 800 x 600 is the smallest desktop accepted, and one pixel less either way is refused. Depths
    // of 16, 24 and 32 pass, 8 and 15 do not. The -800 row holds the comparison to signed numbers:
    // as an unsigned value it would look huge and pass.
    const struct {
        int width, height, bpp;
        bool usable;
    } cases[] = {{800, 600, 16, true},   {1024, 768, 24, true}, {1920, 1080, 32, true},
                 {799, 600, 32, false},  {800, 599, 32, false}, {1024, 768, 8, false},
                 {1024, 768, 15, false}, {-800, 600, 32, false}};
    // Not initialized: the test sets the three desktop fields itself, which is all the windowed
    // check needs.
    Renderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        renderer._desktopWidth = c.width;
        renderer._desktopHeight = c.height;
        renderer._desktopBitsPerPixel = c.bpp;
        gfxHostLog::clearCapture();
        // The size asked for is larger than each desktop here and 16 is not the depth that counts.
        // The log repeats the size but shows the desktop's depth, as in "4000, 3000, 24,
        // windowed".
        EXPECT_EQ(renderer._testMode(4000, 3000, 16, false), c.usable);
        EXPECT_EQ(capturedLog(), (std::vector<std::string>{progress("...TestMode( 4000, 3000, " +
                                                                    std::to_string(c.bpp) + ", windowed ): "),
                                                           c.usable ? success() : failed()}));
    }
    // The check is pure arithmetic on the fields; no recorded call is made for it.
    EXPECT_TRUE(softdd::journal().empty());
}

// MonitorId counts from 0 in the order of enumeration, so 1 means the second device.
TEST_F(ModePolicyTest, MonitorIdPicksTheDevice) {
    softdd::DeviceConfig primary;
    primary.description = "Primary Display Driver";
    primary.modes = {{800, 600, 32, 60}};
    softdd::DeviceConfig second = primary;
    // DirectDraw enumerates the primary display without a GUID and further devices with one, so
    // the second entry needs its own to be told apart.
    second.hasGuid = true;
    second.guid = GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    second.description = "Second";
    // Must come before initialize(), which enumerates the devices.
    softdd::configureDevices({primary, second});
    writeSettings({{"MonitorId", 1}});

    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    EXPECT_EQ(softdd::deviceOf(Device::_ddraw), 1);
    EXPECT_EQ(renderer._window, _window);
    EXPECT_EQ(renderer._preferences, _preferences);
    shutDown(renderer);
}

// The whole log of a start-up and a shutdown, line by line.
std::vector<std::string> startUpHead() {
    return {progress("\n^CFFFFFFInitializing DirectDraw7...^c\n"),
            progress("...DirectDrawEnumerateEx( ): "),
            success(),
            progress("......Primary Display Driver\f"),
            progress("...DirectDrawCreateEx(): "),
            success(),
            progress("...GetCaps(): "),
            success(),
            progress("...EnumDisplayModes( ): "),
            success()};
}

TEST_F(ModePolicyTest, WindowedStartUpAndShutdownLog) {
    useModes(kEveryDepth);
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    std::vector<std::string> expected = startUpHead();
    // A step logs its name before the call and its outcome after it, so the strings come in pairs
    // except for the closing line.
    for (const char* line :
         {"...TestMode( 800, 600, 32, windowed ): ", "^C00FF00Success!^c\f",
          "...SetCooperativeLevel( DDSCL_NORMAL ): ", "^C00FF00Success!^c\f", "...CreateSurface( PRIMARY ): ",
          "^C00FF00Success!^c\f", "...CreateClipper(): ", "^C00FF00Success!^c\f",
          "......SetHWnd(): ", "^C00FF00Success!^c\f", "......SetClipper(): ", "^C00FF00Success!^c\f",
          "...GetSurfaceDesc( BACKBUFFER ): ", "^C00FF00Success!^c\f",
          "^CFFFFFFDirectDraw7 Initialized!^c\n\f"})
        expected.push_back(progress(line));
    EXPECT_EQ(capturedLog(), expected);

    gfxHostLog::clearCapture();
    // Read beforehand, because the shutdown logs this count and then releases the interface it
    // belongs to.
    const int references = static_cast<int>(softdd::refCount(Device::_ddraw));
    ASSERT_EQ(renderer.shutdown(), 1);
    // Clipper and surfaces go before the DirectDraw object that made them. The outcome for
    // BACKBUFFER ends in \n and is therefore spelled out, where the other releases use success().
    EXPECT_EQ(capturedLog(),
              (std::vector<std::string>{
                  progress("\n^CFFFFFFShutting Down DirectDraw7...^c\n"),
                  progress("...GetCount( DIRECTDRAW ): ^CFF0000" + std::to_string(references) + "^c\f"),
                  progress("...Release( BACKBUFFER ): "), progress("^C00FF00Success!^c\n"),
                  progress("...Release( CLIPPER ): "), success(), progress("...Release( PRIMARY ): "),
                  success(), progress("...Release( DIRECTDRAW ): "), success(),
                  progress("^CFFFFFFDirectDraw7 Terminated!^c\n\f")}));
    // A windowed run has not changed the display mode, so there is nothing to restore.
    EXPECT_EQ(softdd::countCalls(Method::RestoreDisplayMode), 0u);
}

// Differs from the windowed log in that the display mode is set, the back buffer is fetched from
// the primary's chain instead of being created apart, and no clipper appears, neither here nor in
// the shutdown.
TEST_F(ModePolicyTest, FullScreenStartUpAndShutdownLog) {
    useModes(kEveryDepth);
    writeSettings({{"Fullscreen", 1}, {"ColorBits", 16}});
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    std::vector<std::string> expected = startUpHead();
    for (const char* line :
         {"...TestMode( 800, 600, 16, fullscreen ): ", "^C00FF00Success!^c\f",
          "...SetCooperativeLevel( DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN ): ",
          "^C00FF00Success!^c\f", "...SetDisplayMode( 800, 600, 16 ): ", "^C00FF00Success!^c\f",
          "...CreateSurface( PRIMARY, 1 ): ", "^C00FF00Success!^c\f", "...GetAttachedSurface( BACKBUFFER ): ",
          "^C00FF00Success!^c\f", "...GetSurfaceDesc( BACKBUFFER ): ", "^C00FF00Success!^c\f",
          "^CFFFFFFDirectDraw7 Initialized!^c\n\f"})
        expected.push_back(progress(line));
    EXPECT_EQ(capturedLog(), expected);

    gfxHostLog::clearCapture();
    const int references = static_cast<int>(softdd::refCount(Device::_ddraw));
    ASSERT_EQ(renderer.shutdown(), 1);
    // Still set after the shutdown, which has itself just changed the display mode back.
    EXPECT_TRUE(renderer._expectDisplayChange);
    // RestoreDisplayMode comes first, while the DirectDraw object it is called on still exists.
    EXPECT_EQ(
        capturedLog(),
        (std::vector<std::string>{
            progress("\n^CFFFFFFShutting Down DirectDraw7...^c\n"), progress("...RestoreDisplayMode(): "),
            success(), progress("...GetCount( DIRECTDRAW ): ^CFF0000" + std::to_string(references) + "^c\f"),
            progress("...Release( BACKBUFFER ): "), progress("^C00FF00Success!^c\n"),
            progress("...Release( PRIMARY ): "), success(), progress("...Release( DIRECTDRAW ): "), success(),
            progress("^CFFFFFFDirectDraw7 Terminated!^c\n\f")}));
    // Back from the 800 of the full-screen mode to the desktop's width.
    EXPECT_EQ(softdd::currentMode().width, 1024);
}

// The setting decides whether the desktop's mode is restored, not the level in force.
TEST_F(ModePolicyTest, ShutdownFollowsTheSettingNotTheLevel) {
    useModes(kEveryDepth);
    writeSettings({{"Fullscreen", 1}, {"ColorBits", 16}});
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    // Changed while the renderer runs full screen. shutdown() reads Fullscreen afresh, finds 0 and
    // leaves out RestoreDisplayMode, although the exclusive level is still in force.
    writeSettings({{"Fullscreen", 0}});
    softdd::clearJournal();
    ASSERT_EQ(renderer.shutdown(), 1);
    EXPECT_EQ(softdd::countCalls(Method::RestoreDisplayMode), 0u);
}

TEST_F(ModePolicyTest, FailedStartUpStepsEndAtOnce) {
    // Rows follow the order of the start-up. The context is the text the report must carry, which
    // shows that the failure was noticed at that step and not at a later one.
    const struct {
        Method method;
        const char* context;
    } cases[] = {{Method::DirectDrawEnumerateExA, "DirectDrawEnumerateEx(1)"},
                 {Method::DirectDrawCreateEx, "s_createDirectDraw7()"},
                 {Method::EnumDisplayModes, "EnumDisplayModes(1)"},
                 {Method::SetCooperativeLevel, "s_setCooperativeLevel()"},
                 {Method::CreateSurface, "s_createPrimarySurface()"}};
    useModes(kEveryDepth);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        softdd::scriptResult(c.method, DDERR_GENERIC);
        Renderer renderer;
        EXPECT_EQ(renderer.initialize(_preferences, _window), 0);
        const auto log = capturedLog();
        ASSERT_FALSE(log.empty());
        // Being the last line, the report also proves that no further step was logged after the
        // failure.
        EXPECT_EQ(log.back(), report("DDERR_GENERIC", c.context, kGenericText));
        softdd::clearScripts();
        // The renderer is only partly built here, to a different point in each round, and
        // shutDown() has to cope with that.
        shutDown(renderer);
    }
}

// DD_OK without the object asked for ends the start-up like any refusal, instead of crashing
// through a null interface or starting a renderer that can never present.
TEST_F(ModePolicyTest, StartUpStepAnsweringOkWithoutAnObjectFails) {
    // The first column picks the path that reaches the call: the attached back buffer belongs to
    // full screen, the clipper to a windowed start. Two rows fail within the same function and are
    // told apart by PRIMARY and BACKBUFFER in the context.
    const struct {
        int fullscreen;
        Method method;
        const char* context;
    } cases[] = {{1, Method::CreateSurface, "s_createPrimaryWithBackbuffers( PRIMARY )"},
                 {1, Method::GetAttachedSurface, "s_createPrimaryWithBackbuffers( BACKBUFFER )"},
                 {0, Method::CreateClipper, "s_createClipper()"}};
    useModes(kEveryDepth);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        // kEveryDepth contains 800 x 600 at 32 bits, so the mode test passes and the start-up gets
        // as far as the scripted step.
        writeSettings({{"Fullscreen", c.fullscreen}, {"ColorBits", 32}});
        // The scripted answer stands in for the real work, so the caller gets DD_OK while its
        // pointer stays null.
        softdd::scriptResult(c.method, DD_OK);
        Renderer renderer;
        EXPECT_EQ(renderer.initialize(_preferences, _window), 0);
        const auto log = capturedLog();
        ASSERT_FALSE(log.empty());
        // The call itself gave no error code, so the step reports DDERR_GENERIC in its place.
        EXPECT_EQ(log.back(), report("DDERR_GENERIC", c.context, kGenericText));
        softdd::clearScripts();
        shutDown(renderer);
    }
}

} // namespace
