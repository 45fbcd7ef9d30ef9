// The desktop that the stand-in draws when asked to: background, window frames and client areas,
// at every depth, redrawn as windows move and modes change, and kept out of the clipped primary.
#include "standin.h"

#include <array>
#include <cstdlib>

using namespace standin_test;

namespace {

class Desktop : public StandIn {
protected:
    // Reads and converts the whole screen on each call, so it sees what was drawn last. The index
    // takes the RGB rows as packed without padding: on a 1024-wide screen (100, 50) starts at (50
    // * 1024 + 100) * 3 = 153900. at() throws for an index past the image.
    std::array<int, 3> pixel(int x, int y) {
        const softdd::Screen screen = softdd::readScreen();
        const std::vector<uint8_t> rgb = softdd::toRgb8(screen);
        const size_t at =
            (static_cast<size_t>(y) * static_cast<size_t>(screen.width) + static_cast<size_t>(x)) * 3;
        return {rgb.at(at), rgb.at(at + 1), rgb.at(at + 2)};
    }
};

// Within one step of the narrowest channel (5 bits: 8 levels).
bool near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 8) return false;
    return true;
}

// Zero is exact at every depth, so black is compared for equality; the other two colours go
// through near because 16-bit modes round them.
const std::array<int, 3> kBlack = {0, 0, 0};
const std::array<int, 3> kBorder = {192, 192, 192};
const std::array<int, 3> kTitle = {40, 80, 160};

TEST_F(Desktop, OffUntilAskedForThenBackgroundFrameAndBlackClientAtEveryDepth) {
    struct Case {
        int bpp;
        softdd::Layout layout;
    };
    for (const Case c : {Case{16, softdd::Layout::Rgb565}, Case{16, softdd::Layout::Rgb555},
                         Case{16, softdd::Layout::Bgr565}, Case{24, softdd::Layout::Count},
                         Case{32, softdd::Layout::Xrgb8888}, Case{32, softdd::Layout::Xbgr8888}}) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, layout " << static_cast<int>(c.layout));
        softdd::reset();
        // The client area covers x 100 to 739 and y 50 to 529, which gives the corner and border
        // points below.
        window = softdd::createWindow(100, 50, 640, 480);
        // Layout::Count marks the 24-bit case, which sets no layout.
        if (c.layout != softdd::Layout::Count) softdd::setLayout(c.layout);
        softdd::setDesktopMode(1024, 768, c.bpp);
        EXPECT_EQ(pixel(0, 0), kBlack) << "no desktop drawn unless asked for";
        softdd::setDesktopDrawn(true);
        EXPECT_TRUE(softdd::desktopDrawn());
        // The black client checks below mean something only once this holds, since the undrawn
        // screen is black too.
        EXPECT_NE(pixel(0, 0), kBlack) << "the background";
        EXPECT_EQ(pixel(100, 50), kBlack) << "the client area's top-left corner";
        EXPECT_EQ(pixel(739, 529), kBlack) << "its bottom-right corner";
        EXPECT_TRUE(near(pixel(99, 50), kBorder)) << "the border left of the client area";
        EXPECT_TRUE(near(pixel(740, 529), kBorder)) << "and right of it";
        EXPECT_TRUE(near(pixel(100, 530), kBorder)) << "and below it";
        EXPECT_TRUE(near(pixel(300, 40), kTitle)) << "the title bar above it";
        const softdd::FrameRect frame = softdd::frameAround(100, 50, 640, 480);
        // left and top are the frame's first column and row, right and bottom the first ones
        // beyond it. Each point is compared with column 0 of its own row, so no background colour
        // is assumed.
        EXPECT_EQ(pixel(frame.left - 1, 200), pixel(0, 200)) << "beyond the frame";
        EXPECT_EQ(pixel(300, frame.top - 1), pixel(0, frame.top - 1));
        EXPECT_EQ(pixel(frame.right, 200), pixel(0, 200));
        EXPECT_EQ(pixel(300, frame.bottom), pixel(0, frame.bottom));
    }
}

TEST_F(Desktop, DrawnAgainWhenWindowsChangeAndWhenTheModeChanges) {
    softdd::setDesktopDrawn(true);
    const std::array<int, 3> background = pixel(0, 0);
    ASSERT_TRUE(softdd::moveWindow(window, 200, 150));
    // (120, 60) was inside the client area at (100, 50) and is outside the one at (200, 150).
    EXPECT_EQ(pixel(120, 60), pixel(0, 60)) << "the old place";
    EXPECT_EQ(pixel(200, 150), kBlack);
    EXPECT_TRUE(near(pixel(199, 150), kBorder));

    ASSERT_TRUE(softdd::resizeWindow(window, 100, 100));
    // The client area now ends at (299, 249).
    EXPECT_EQ(pixel(400, 300), pixel(0, 300)) << "outside the smaller window";

    ASSERT_TRUE(softdd::minimizeWindow(window));
    EXPECT_EQ(pixel(199, 150), pixel(0, 150)) << "no frame for a minimized window";
    EXPECT_EQ(ShowWindow(window, SW_RESTORE), TRUE);
    EXPECT_TRUE(near(pixel(199, 150), kBorder)) << "restored";

    ASSERT_TRUE(softdd::changeDisplayModeExternally(800, 600, 16));
    EXPECT_TRUE(near(pixel(199, 150), kBorder)) << "on the new desktop memory";
    // The background was recorded in the earlier mode and 16 bits may round it, hence near here as
    // well.
    EXPECT_TRUE(near(pixel(0, 0), background));

    ASSERT_TRUE(softdd::destroyWindow(window));
    EXPECT_EQ(pixel(199, 150), pixel(0, 150)) << "gone with its window";
}

TEST_F(Desktop, ClippedPrimaryWritesTheClientAreaAndLeavesTheFrame) {
    softdd::setDesktopDrawn(true);
    windowed();
    IDirectDrawSurface7* screen = primary();
    ASSERT_NE(screen, nullptr);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(screen->SetClipper(clipper), DD_OK);
    DDBLTFX fx = fillFx(0x00FF00);
    // A null destination means the whole surface, so only the clipper keeps the fill off the
    // border and the title bar.
    ASSERT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(pixel(100, 50), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(pixel(739, 529), (std::array<int, 3>{0, 255, 0}));
    EXPECT_TRUE(near(pixel(99, 50), kBorder));
    EXPECT_TRUE(near(pixel(300, 40), kTitle));
    screen->Release();
    clipper->Release();
}

} // namespace
