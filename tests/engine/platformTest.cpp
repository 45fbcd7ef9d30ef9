/*
 * Checks the Platform calls against a simulated desktop: softdd supplies the windows, display
 * modes and message queue, and gfxHost holds the configured window size, the renderer and the pump
 * hook. A test changes one side, makes a Platform call and reads the result from the other. The
 * renderer and the hook are registered by pointer to locals of the test, so they are unregistered
 * before it returns.
 */
#include "engineFakes.h"
#include "gfxTestHost.h"

#include "engine/gfxHost.h"
#include "engine/gfxHostImage.h"
#include "host/Platform.h"

#include "softddControl.h"

#include <gtest/gtest.h>

namespace {

using PlatformTest = gfxTestHost;

// The ASSERT leaves just this helper, not the calling test; the other checks are skipped when the
// window does not exist.
void expectWindowAt(HWND window, int x, int y, int width, int height) {
    const softdd::WindowInfo info = softdd::windowInfo(window);
    ASSERT_TRUE(info.exists);
    EXPECT_EQ(info.x, x);
    EXPECT_EQ(info.y, y);
    EXPECT_EQ(info.clientWidth, width);
    EXPECT_EQ(info.clientHeight, height);
}

TEST_F(PlatformTest, AnswersTheConfiguredSizeAndTheDesktopMode) {
    EXPECT_EQ(Platform::GetWindowWidth(), kWindowWidth);
    EXPECT_EQ(Platform::GetWindowHeight(), kWindowHeight);
    gfxHost::setWindowSize(800, 600);
    EXPECT_EQ(Platform::GetWindowWidth(), 800);
    EXPECT_EQ(Platform::GetWindowHeight(), 600);

    softdd::setDesktopMode(1280, 1024, 16);
    int width = 0, height = 0, bits = 0;
    Platform::GetDesktopInfo(width, height, bits);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    EXPECT_EQ(bits, 16);

    // The set flag tells a mode that was handed over from one that was not, so it has to be false
    // before SetVideoInfo.
    EXPECT_FALSE(gfxHost::videoInfo().set);
    Platform::SetVideoInfo(1280, 1024, 16, true);
    const gfxHost::VideoInfo video = gfxHost::videoInfo();
    EXPECT_TRUE(video.set && video.fullscreen);
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 1024);
    EXPECT_EQ(video.bitsPerPixel, 16);
}

TEST_F(PlatformTest, PlacesTheWindowForFullScreenAndBack) {
    Platform::SetFullscreenWindow(window(), true, 800, 600);
    expectWindowAt(window(), 0, 0, 800, 600);
    // Full screen puts the window at the origin; going back returns it to the configured position
    // but keeps the size passed in.
    Platform::SetFullscreenWindow(window(), false, 800, 600);
    expectWindowAt(window(), kWindowX, kWindowY, 800, 600);

    softdd::moveWindow(window(), 5, 5);
    softdd::resizeWindow(window(), 10, 10);
    // SetWindowPos takes no size and goes back to the configured one, not to the 800 x 600 of the
    // last SetFullscreenWindow call.
    Platform::SetWindowPos();
    expectWindowAt(window(), kWindowX, kWindowY, kWindowWidth, kWindowHeight);
}

TEST_F(PlatformTest, MessagePumpDeliversDisplayChangesToTheRenderer) {
    FakeRenderer renderer;
    gfxHost::setRenderer(&renderer);
    ASSERT_TRUE(softdd::changeDisplayModeExternally(800, 600, 16));
    // A second message, which is no display change: the pump has to remove it too, yet the
    // renderer must hear of one change.
    softdd::postMessage(softdd::Message{window(), 0x0010, 0, 0});
    int hookCalls = 0;
    // The hook counts its calls through the pointer registered with it and answers 3, which the
    // pump adds to the two messages it took: 2 + 3 = 5.
    gfxHost::setPumpHook([](void* calls) { return ++*static_cast<int*>(calls), 3; }, &hookCalls);

    EXPECT_EQ(Platform::MessagePump(), 2 + 3);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(softdd::pendingMessages(window()), 0u);
    ASSERT_EQ(renderer.displayChanges.size(), 1u);
    const FakeRenderer::DisplayChange& change = renderer.displayChanges[0];
    EXPECT_EQ(change.window, window());
    EXPECT_EQ(change.width, 800);
    EXPECT_EQ(change.height, 600);
    EXPECT_EQ(change.bitsPerPixel, 16);

    gfxHost::setPumpHook(nullptr, nullptr);
    gfxHost::setRenderer(nullptr);
    // With hook and renderer gone, the mode change leaves one message, so the pump answers 1 and
    // the fake's list stays at one entry.
    ASSERT_TRUE(softdd::changeDisplayModeExternally(1024, 768, 32));
    EXPECT_EQ(Platform::MessagePump(), 1) << "drained even without a renderer";
    EXPECT_EQ(renderer.displayChanges.size(), 1u);
}

TEST_F(PlatformTest, ScreenshotIsAPngOfTheVisibleScreen) {
    softdd::setDesktopMode(640, 480, 16);
    const std::string path = tempPath("screen.png");
    std::string error;
    ASSERT_TRUE(gfxHost::writeScreenshot(path.c_str(), &error)) << error;
    gfxHostImage image;
    ASSERT_EQ(image.loadImage(path.c_str()), 1);
    EXPECT_EQ(image._width, 640);
    EXPECT_EQ(image._height, 480);
    // The directory of this path does not exist, so the write must report failure.
    EXPECT_FALSE(gfxHost::writeScreenshot(tempPath("missing/screen.png").c_str(), &error));
}

} // namespace
