// Presenting under the lost-surface rule, and taking the chain and the device apart.
#include "deviceFixture.h"
#include "engine/gfxHostMemory.h"
#include "engine/gfxHostLog.h"

#include <cstdlib>

namespace {

using softdd::Method;

class PresentTest : public DeviceTest {
protected:
    HWND _window = nullptr;

    // Each step rests on the one before: the device first, then the window and its cooperative
    // level, the mode, and last the surfaces. Log and journal are emptied at the end, so a test
    // sees only what it does itself.
    void buildChain(bool fullscreen) {
        createDevice();
        // The window covers x 100 to 739 and y 50 to 529; the target rectangle and pixel checks
        // below go by these edges.
        _window = softdd::createWindow(100, 50, 640, 480);
        ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(_window, fullscreen));
        ASSERT_TRUE(gfxDirectDraw7::s_setDisplayMode(800, 600, 16));
        ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(_window, 1));
        gfxHostLog::clearCapture();
        softdd::clearJournal();
    }

    void TearDown() override {
        // A mode still in force is put back while the device exists, since DeviceTest::TearDown
        // releases the device.
        if (Device::_coopFlags & DDSCL_FULLSCREEN) gfxDirectDraw7::s_restoreDisplayMode();
        DeviceTest::TearDown();
    }
};

struct Script {
    Method method;
    HRESULT code;
    int count;
};

struct PresentCase {
    const char* what;
    bool fullscreen;
    std::vector<Script> scripts; // Blt and Flip on their surface, Restore on the primary
    size_t blts, restores, flips;
    bool result;
    const char* reportedName; // null: no report
    const char* reportedContext;
    const char* reportedText;
};

// What the cases fix: still drawing is repeated; a lost surface has the primary restored once, and
// after a blit the present goes on without repeating it; a wrong mode ends the present with false
// and no report; DDERR_GENERIC ends it with false and a report. A restore is tried once only, so
// still drawing from it counts as a failure. The number in the context is the stage, 1 for the
// blit and 2 for the flip.
TEST_F(PresentTest, LostSurfaceRuleAtBothStages) {
    const Script lostBlt = {Method::Blt, DDERR_SURFACELOST, 1};
    // clang-format off
    const PresentCase cases[] = {
        {"windowed", false, {}, 1, 0, 0, true, nullptr, nullptr, nullptr},
        {"full screen", true, {}, 1, 0, 1, true, nullptr, nullptr, nullptr},
        {"windowed, still drawing twice", false, {{Method::Blt, DDERR_WASSTILLDRAWING, 2}},
         3, 0, 0, true, nullptr, nullptr, nullptr},
        {"full screen, still drawing twice", true, {{Method::Blt, DDERR_WASSTILLDRAWING, 2}},
         3, 0, 1, true, nullptr, nullptr, nullptr},
        {"full screen, flip still drawing", true, {{Method::Flip, DDERR_WASSTILLDRAWING, 3}},
         1, 0, 4, true, nullptr, nullptr, nullptr},
        {"windowed, lost and restored", false, {lostBlt}, 1, 1, 0, true, nullptr, nullptr, nullptr},
        {"full screen, lost and restored", true, {lostBlt}, 1, 1, 1, true, nullptr, nullptr, nullptr},
        {"lost, restore in the wrong mode", false, {lostBlt, {Method::Restore, DDERR_WRONGMODE, 1}},
         1, 1, 0, false, nullptr, nullptr, nullptr},
        {"lost, restore still drawing", true, {lostBlt, {Method::Restore, DDERR_WASSTILLDRAWING, 1}},
         1, 1, 0, false, "DDERR_WASSTILLDRAWING", "s_flipBackbuffer( 1 )", kStillDrawingText},
        {"blit in the wrong mode", true, {{Method::Blt, DDERR_WRONGMODE, 1}},
         1, 0, 0, false, nullptr, nullptr, nullptr},
        {"blit fails", true, {{Method::Blt, DDERR_GENERIC, 1}},
         1, 0, 0, false, "DDERR_GENERIC", "s_flipBackbuffer( 1 )", kGenericText},
        {"flip lost, restore fails", true,
         {{Method::Flip, DDERR_SURFACELOST, 1}, {Method::Restore, DDERR_GENERIC, 1}},
         1, 1, 1, false, "DDERR_GENERIC", "s_flipBackbuffer( 2 )", kGenericText},
        {"flip in the wrong mode", true, {{Method::Flip, DDERR_WRONGMODE, 1}},
         1, 0, 1, false, nullptr, nullptr, nullptr},
    };
    // clang-format on
    for (const PresentCase& c : cases) {
        SCOPED_TRACE(c.what);
        buildChain(c.fullscreen);
        // Full screen the frame goes into the chain's back buffer and is flipped to the screen
        // afterwards; windowed it is blitted straight to the primary, which is why flips is 0
        // there.
        IDirectDrawSurface7* destination = c.fullscreen ? Device::_primaryBack : Device::_primary;
        for (const Script& s : c.scripts) {
            const void* object =
                s.method == Method::Blt ? static_cast<const void*>(destination) : Device::_primary;
            softdd::scriptResult(s.method, s.code, s.count, object);
        }

        EXPECT_EQ(gfxDirectDraw7::s_flipBackbuffer(), c.result);
        EXPECT_EQ(softdd::countCalls(Method::Blt), c.blts);
        EXPECT_EQ(softdd::countCalls(Method::Restore, Device::_primary), c.restores);
        // The same number without naming an object, so no surface but the primary is restored.
        EXPECT_EQ(softdd::countCalls(Method::Restore), c.restores);
        EXPECT_EQ(softdd::countCalls(Method::Flip, Device::_primary), c.flips);
        for (const auto& entry : softdd::journal()) {
            if (entry.method == Method::Blt) {
                EXPECT_EQ(entry.object, destination);
                EXPECT_EQ(entry.other, Device::_backbuffer);
                EXPECT_TRUE(entry.hasRect[0]);
                EXPECT_FALSE(entry.hasRect[1]);
                // Windowed, the target is the window's place on the screen: left 100, bottom 50 +
                // 480 = 530. Full screen it is the 800x600 mode, left 0 and bottom 600.
                EXPECT_EQ(entry.rect[0].left, c.fullscreen ? 0 : 100);
                EXPECT_EQ(entry.rect[0].bottom, c.fullscreen ? 600 : 530);
                // The windowed blit asks DirectDraw itself to wait, yet a still-drawing answer is
                // repeated there too, as the windowed case with two of them shows.
                EXPECT_EQ(entry.flags, c.fullscreen ? DDBLT_DONOTWAIT : DDBLT_WAIT);
            }
            if (entry.method == Method::Flip) {
                EXPECT_EQ(entry.other, nullptr);
                EXPECT_EQ(entry.flags, DDFLIP_DONOTWAIT);
            }
        }
        std::vector<std::string> expected;
        if (c.reportedName) expected.push_back(report(c.reportedName, c.reportedContext, c.reportedText));
        EXPECT_EQ(capturedLog(), expected);

        // Each round builds its own device, so this one must go completely: scripts first, lest a
        // leftover answer meet the next round, then the display mode while there is still a device
        // to set it through.
        softdd::clearScripts();
        if (c.fullscreen) gfxDirectDraw7::s_restoreDisplayMode();
        gfxDirectDraw7::s_terminate();
    }
}

// A device still drawing for ever is repeated only as long as the bound allows, then the present
// fails with the code reported, in both stages; the wait is the bound's, not the number of repeats.
// The clock is the test's: each yield between tries takes exactly one millisecond, so the call
// is made at 0, 1, ..., bound + 1 ms and gives up at the first try past the bound.
TEST_F(PresentTest, StillDrawingForEverGivesUpAfterTheBound) {
    // The limit is static and shared with the other tests, one of which asserts 2000, so it is put
    // back at the end.
    const uint32_t saved = Device::_stillDrawingLimitMs;
    Device::_stillDrawingLimitMs = 20;
    for (const Method stuck : {Method::Blt, Method::Flip}) {
        SCOPED_TRACE(softdd::methodName(stuck));
        buildChain(true);
        softdd::setTestClock(1000, 1);
        const uint64_t yieldsBefore = softdd::yieldCount();
        softdd::scriptResult(stuck, DDERR_WASSTILLDRAWING, 1 << 30);
        EXPECT_FALSE(gfxDirectDraw7::s_flipBackbuffer());
        // With the bound at 20, tries fall at 0, 1, ..., 21 ms, which makes 22; the 21 yields
        // between them take the clock from 1000 to 1021.
        EXPECT_EQ(softdd::countCalls(stuck), 20u + 2)
            << "one try each millisecond, the bound's last included";
        EXPECT_EQ(softdd::yieldCount() - yieldsBefore, 20u + 1) << "the processor given up between tries";
        EXPECT_EQ(GetTickCount(), 1000u + 21) << "waited one millisecond more than the bound";
        const char* context = stuck == Method::Blt ? "s_flipBackbuffer( 1 )" : "s_flipBackbuffer( 2 )";
        EXPECT_EQ(capturedLog(),
                  (std::vector<std::string>{report("DDERR_WASSTILLDRAWING", context, kStillDrawingText)}));
        softdd::clearScripts();
        gfxDirectDraw7::s_restoreDisplayMode();
        gfxDirectDraw7::s_terminate();
    }
    Device::_stillDrawingLimitMs = saved;
}

// After one call gave up at the bound, a device that goes on answering still drawing is given up
// at once by every later call (one try, no wait, still reported) until it answers anything else;
// then the next still-drawing answer is waited for again, for the whole bound.
TEST_F(PresentTest, AStuckDeviceIsGivenUpAtOnceUntilItAnswersAnythingElse) {
    const uint32_t saved = Device::_stillDrawingLimitMs;
    Device::_stillDrawingLimitMs = 5;
    buildChain(false);
    softdd::setTestClock(0, 1);
    softdd::scriptResult(Method::Blt, DDERR_WASSTILLDRAWING, 1 << 30);
    EXPECT_FALSE(gfxDirectDraw7::s_flipBackbuffer());
    // The first present waits out the whole bound, with tries at 0 to 6 ms, and leaves the device
    // marked as stuck; the steps start from there and each builds on the one before.
    EXPECT_EQ(softdd::countCalls(Method::Blt), 5u + 2);
    const struct {
        const char* what;
        HRESULT answer; // the next Blt's, then still drawing for ever
        size_t blts;    // the Blts of the second present
        uint64_t waited;
        bool presented;
    } steps[] = {
        {"stuck: given up at once", DDERR_WASSTILLDRAWING, 1, 0, false},
        {"again", DDERR_WASSTILLDRAWING, 1, 0, false},
        {"answers DD_OK: no longer stuck", DD_OK, 1, 0, true},
        {"still drawing again: the whole bound", DDERR_WASSTILLDRAWING, 5 + 2, 5 + 1, false},
        {"stuck once more", DDERR_WASSTILLDRAWING, 1, 0, false},
        {"another failure also ends it", DDERR_GENERIC, 1, 0, false},
        {"and the bound is waited for again", DDERR_WASSTILLDRAWING, 5 + 2, 5 + 1, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The endless script of the step before is still in place and has to go, or this step's
        // own answer would not come first.
        softdd::clearScripts();
        softdd::clearJournal();
        gfxHostLog::clearCapture();
        softdd::scriptResult(Method::Blt, step.answer, 1);
        softdd::scriptResult(Method::Blt, DDERR_WASSTILLDRAWING, 1 << 30);
        // The clock runs on from step to step, so the wait is taken as a difference: 0 when given
        // up at once, 6 for the whole bound of 5.
        const DWORD before = GetTickCount();
        EXPECT_EQ(gfxDirectDraw7::s_flipBackbuffer(), step.presented);
        EXPECT_EQ(softdd::countCalls(Method::Blt), step.blts);
        EXPECT_EQ(GetTickCount() - before, step.waited);
        EXPECT_EQ(capturedLog().size(), step.presented ? 0u : 1u) << "each failure reported";
    }
    softdd::clearScripts();
    // A new device is judged afresh.
    gfxDirectDraw7::s_terminate();
    EXPECT_FALSE(Device::_stillDrawingStuck);
    Device::_stillDrawingLimitMs = saved;
}

// A test run may lower the bound through GFXDD7_STILL_DRAWING_BOUND_MS, read once; a malformed
// value, or one above the bound, changes nothing.
TEST_F(PresentTest, TheEnvironmentMayOnlyLowerTheBound) {
    // The bound in force is 2000, so 1999 lowers it, 2000 leaves it as it is and 2001 is refused.
    // 9999999999 does not fit 32 bits. A sign, a unit, a leading blank and a hex prefix all make
    // the value malformed, while 0 is a valid bound.
    const struct {
        const char* text;
        uint32_t bound;
    } cases[] = {
        {"50", 50},           {"0", 0},   {"1999", 1999}, {"2000", 2000}, {"2001", 2000}, {"999999999", 2000},
        {"9999999999", 2000}, {"", 2000}, {"-5", 2000},   {"5ms", 2000},  {" 5", 2000},   {"0x10", 2000},
        {nullptr, 2000}};
    ASSERT_EQ(Device::_stillDrawingLimitMs, 2000u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        if (c.text)
            ::setenv("GFXDD7_STILL_DRAWING_BOUND_MS", c.text, 1);
        else
            ::unsetenv("GFXDD7_STILL_DRAWING_BOUND_MS");
        // Without clearing this mark the 50 of the first round would be kept for all the others.
        Device::_stillDrawingEnvironmentRead = false;
        EXPECT_EQ(Device::_stillDrawingBoundMs(), c.bound);
        // Read once: a change afterwards is not seen.
        ::setenv("GFXDD7_STILL_DRAWING_BOUND_MS", "7", 1);
        EXPECT_EQ(Device::_stillDrawingBoundMs(), c.bound);
    }
    ::unsetenv("GFXDD7_STILL_DRAWING_BOUND_MS");
    // Cleared after the variable is removed, so the next read finds it unset and not the 7 set in
    // the last round.
    Device::_stillDrawingEnvironmentRead = false;
}

// A display change made by someone else loses the primary surface for good: quietly false.
TEST_F(PresentTest, ChainOfAnotherModeFailsQuietly) {
    buildChain(false);
    // Even a change to the same size and depth costs the surface; it is the change from outside
    // that counts, not the numbers.
    ASSERT_TRUE(softdd::changeDisplayModeExternally(800, 600, 16));
    EXPECT_FALSE(gfxDirectDraw7::s_flipBackbuffer());
    EXPECT_EQ(softdd::countCalls(Method::Restore), 1u);
    EXPECT_TRUE(capturedLog().empty());
}

TEST_F(PresentTest, WindowedFrameReachesTheScreenAtTheWindow) {
    buildChain(false);
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00FF00;
    ASSERT_EQ(Device::_backbuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_TRUE(gfxDirectDraw7::s_flipBackbuffer());
    const softdd::Screen screen = softdd::readScreen();
    const std::vector<uint8_t> rgb = softdd::toRgb8(screen);
    auto pixel = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * screen.width + x) * 3;
        return std::vector<uint8_t>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    // Two opposite corners inside the window, then the pixels just beyond its left and right
    // edges, so a target shifted or widened by one column is noticed.
    EXPECT_EQ(pixel(100, 50), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(pixel(739, 529), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_NE(pixel(99, 50), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_NE(pixel(740, 529), (std::vector<uint8_t>{0, 255, 0}));
}

TEST_F(PresentTest, NothingToPresentWithoutAChain) {
    // Two ways to have no chain: here nothing exists yet, further down the device lives on with
    // its surfaces gone. The second present must not make one DirectDraw call.
    EXPECT_FALSE(gfxDirectDraw7::s_flipBackbuffer());
    buildChain(true);
    gfxDirectDraw7::s_fullscreenShutdown();
    softdd::clearJournal();
    gfxHostLog::clearCapture();
    EXPECT_FALSE(gfxDirectDraw7::s_flipBackbuffer());
    EXPECT_TRUE(softdd::journal().empty());
    EXPECT_TRUE(capturedLog().empty());
}

TEST_F(PresentTest, ChainTeardownInBothModes) {
    EXPECT_TRUE(gfxDirectDraw7::s_fullscreenShutdown());
    EXPECT_TRUE(capturedLog().empty());

    buildChain(false);
    uint32_t generation = Device::_backbufferGeneration;
    EXPECT_TRUE(gfxDirectDraw7::s_fullscreenShutdown());
    EXPECT_NE(Device::_backbufferGeneration, generation);
    EXPECT_EQ(Device::_backbuffer, nullptr);
    EXPECT_EQ(Device::_clipper, nullptr);
    EXPECT_EQ(Device::_primary, nullptr);
    // The back buffer's line ends in a newline where the others end in a form feed, so it is
    // written out instead of taken from success().
    EXPECT_EQ(capturedLog(),
              (std::vector<std::string>{progress("...Release( BACKBUFFER ): "),
                                        progress("^C00FF00Success!^c\n"), progress("...Release( CLIPPER ): "),
                                        success(), progress("...Release( PRIMARY ): "), success()}));
    EXPECT_EQ(softdd::liveObjects().surfaces, 0);
    EXPECT_EQ(softdd::liveObjects().clippers, 0);
    // The device outlives its chain; s_terminate has to release it before buildChain creates the
    // next one.
    EXPECT_EQ(softdd::liveObjects().directDraw, 1);
    gfxDirectDraw7::s_terminate();

    buildChain(true);
    EXPECT_TRUE(gfxDirectDraw7::s_fullscreenShutdown());
    EXPECT_EQ(capturedLog(), (std::vector<std::string>{progress("...Release( BACKBUFFER ): "),
                                                       progress("^C00FF00Success!^c\n"),
                                                       progress("...Release( PRIMARY ): "), success()}));
    EXPECT_EQ(softdd::liveObjects().surfaces, 0) << "the flip chain's back buffer went with the primary";
}

// The teardown reads the level in force: a chain torn down under the full-screen level keeps its
// clipper for a later windowed teardown.
TEST_F(PresentTest, FullScreenTeardownLeavesAClipperAlone) {
    buildChain(false);
    IDirectDrawClipper* clipper = Device::_clipper;
    // 0x13 holds DDSCL_FULLSCREEN and 0x8 does not. Only the variable changes and DirectDraw is
    // not told, which is enough because the teardown goes by the variable.
    Device::_coopFlags = 0x13;
    gfxDirectDraw7::s_fullscreenShutdown();
    EXPECT_EQ(Device::_clipper, clipper);
    // Windowed again, so TearDown skips restoring a display mode and its s_terminate releases the
    // kept clipper.
    Device::_coopFlags = 0x8;
}

TEST_F(PresentTest, TerminateReleasesEveryReferenceOnTheDevice) {
    struct Case {
        int extraReferences;
        bool chain;
    };
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.extraReferences);
        if (c.chain)
            buildChain(false);
        else
            createDevice();
        for (int i = 0; i < c.extraReferences; ++i)
            Device::_ddraw->AddRef();
        const int references = static_cast<int>(softdd::refCount(Device::_ddraw));
        // Kept only to pick out the journal's entries for this object; after s_terminate it must
        // not be called through.
        IDirectDraw7* ddraw = Device::_ddraw;
        softdd::clearJournal();

        EXPECT_TRUE(gfxDirectDraw7::s_terminate());
        std::vector<std::string> expected = {
            progress("...GetCount( DIRECTDRAW ): ^CFF0000" + std::to_string(references) + "^c\f")};
        if (c.chain) {
            for (const char* line : {"...Release( BACKBUFFER ): ", "^C00FF00Success!^c\n",
                                     "...Release( CLIPPER ): ", "^C00FF00Success!^c\f",
                                     "...Release( PRIMARY ): ", "^C00FF00Success!^c\f"})
                expected.push_back(progress(line));
        }
        expected.push_back(progress("...Release( DIRECTDRAW ): "));
        // Every Release that leaves references logs how many and is followed by another: with 2
        // extra the log shows Ref: 2, Ref: 1 and then the success line.
        for (int left = c.extraReferences; left > 0; --left) {
            expected.push_back(progress("^CFF0000Ref: " + std::to_string(left) + "!^c\f"));
            expected.push_back(progress("...Release( DIRECTDRAW ): "));
        }
        expected.push_back(success());
        EXPECT_EQ(capturedLog(), expected);
        // One Release for the count, then one per reference left on the device.
        EXPECT_EQ(softdd::countCalls(Method::Release, ddraw), static_cast<size_t>(2 + c.extraReferences));
        EXPECT_EQ(Device::_ddraw, nullptr);
        EXPECT_EQ(softdd::liveObjects().directDraw, 0);

        gfxHostLog::clearCapture();
        // A second call finds nothing and succeeds silently, so the fixture may call it again in
        // TearDown.
        EXPECT_TRUE(gfxDirectDraw7::s_terminate());
        EXPECT_TRUE(capturedLog().empty());
    }
}

TEST_F(PresentTest, TerminateWithoutADeviceStillFreesTheLists) {
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    // Makes sure there is something to free, without which the 0 below would prove nothing.
    EXPECT_GT(gfxHostMemory()->stats(2).blocks, 0u);
    gfxHostLog::clearCapture();
    EXPECT_TRUE(gfxDirectDraw7::s_terminate());
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 0u);
    EXPECT_EQ(Device::_monitors, nullptr);
    EXPECT_TRUE(capturedLog().empty());
}

} // namespace
