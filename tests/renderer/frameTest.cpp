// Clearing, presenting and following the window, through the renderer's slots.
#include "rendererFixture.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostLog.h"
#include "engine/gfxHostMemory.h"
#include "testPixels.h"

namespace {

using softdd::Method;

// Drives the renderer's clear, present and window-following calls against softdd and judges them
// by three records: the journal of DirectDraw calls, the captured log and the pixels themselves.
// start() writes the settings, sets the desktop for a windowed run, initializes the renderer and
// then empties log and journal, so a test counts its own calls and not those of the start-up. A
// test that starts more than once must call shutDown() in between; TearDown() ends whatever is
// still running. Failures are scripted by method and surface just before the call under test,
// since an earlier matching call would use them up.
class FrameTest : public RendererTest {
protected:
    Renderer _renderer;

    // ASSERT_EQ leaves this function, not the test that called it, so after a failed initialize
    // the test runs on with log and journal uncleared.
    void start(bool fullscreen, int colorBits) {
        writeSettings({{"Fullscreen", fullscreen ? 1 : 0}, {"ColorBits", colorBits}});
        // A windowed renderer takes its depth from the desktop and not from ColorBits, so the
        // desktop has to be set before initialize() looks at it.
        if (!fullscreen) softdd::setDesktopMode(1024, 768, colorBits);
        ASSERT_EQ(_renderer.initialize(_preferences, _window), 1);
        gfxHostLog::clearCapture();
        softdd::clearJournal();
    }

    // Also runs after tests that have already shut the renderer down, so shutDown() must accept
    // one that is no longer running.
    void TearDown() override {
        shutDown(_renderer);
        RendererTest::TearDown();
    }

    // Every pixel of the back buffer as a raw value of its format.
    static std::vector<uint32_t> backbufferPixels() {
        DDSURFACEDESC2 desc = {};
        // DirectDraw rejects a description whose dwSize is not filled in.
        desc.dwSize = sizeof desc;
        std::vector<uint32_t> pixels;
        if (Device::_backbuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return pixels;
        const uint32_t bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            // Rows are lPitch bytes apart, which may be more than width times bytes per pixel.
            const uint8_t* row =
                static_cast<const uint8_t*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch;
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                pixels.push_back(loadPixel(row + x * bytes, static_cast<int>(bytes)));
        }
        Device::_backbuffer->Unlock(nullptr);
        return pixels;
    }

    static bool allPixels(uint32_t value) {
        const std::vector<uint32_t> pixels = backbufferPixels();
        // A failed lock gives no pixels; without this check the loop would find no mismatch and
        // report success.
        if (pixels.empty()) return false;
        for (uint32_t p : pixels)
            if (p != value) return false;
        return true;
    }
};

// The value is written as it is, in the back buffer's own format.
TEST_F(FrameTest, ClearFillsTheRawValue) {
    // 0xF800 appears at two depths to show that nothing is converted: at 16 bits it fills the top
    // five bits, at 32 bits it must stay 0x0000F800.
    const struct {
        int bits;
        uint32_t colour;
    } cases[] = {{16, 0}, {16, 0xF800}, {32, 0xF800}, {32, 0x123456}, {24, 0xABCDEF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << std::hex << c.colour);
        start(true, c.bits);
        _renderer.clearFrame(c.colour);
        // Asserted rather than expected, because front() below needs an entry to exist.
        ASSERT_EQ(softdd::countCalls(Method::Blt), 1u);
        const softdd::JournalEntry& blt = softdd::journal().front();
        EXPECT_EQ(blt.object, Device::_backbuffer);
        EXPECT_EQ(blt.other, nullptr);
        EXPECT_FALSE(blt.hasRect[0]);
        EXPECT_FALSE(blt.hasRect[1]);
        EXPECT_EQ(blt.flags, DDBLT_COLORFILL);
        EXPECT_EQ(blt.fill, c.colour);
        EXPECT_TRUE(allPixels(c.colour));
        EXPECT_TRUE(capturedLog().empty());
        shutDown(_renderer);
    }
}

// A host learns the back buffer's format through a bitmap's lock, and packs colours for clearFrame
// with it: the masks of every layout, the fields cut to their widths, and nothing of the probe left.
TEST_F(FrameTest, HostLearnsTheBackBufferFormatFromABitmapAndPacksColoursForTheClear) {
    const struct {
        int bits;
        softdd::Layout layout;
        // Low bits are dropped, not rounded. For 0x80 in Rgb565, five bits give 16 and six bits
        // give 32, so 16<<11 | 32<<5 | 16 = 0x8410; in Rgb555 16<<10 | 16<<5 | 16 = 0x4210.
        uint32_t red, green, blue, grey; // pack(255,0,0), (0,255,0), (0,0,255), (0x80,0x80,0x80)
    } cases[] = {
        {16, softdd::Layout::Rgb565, 0xF800, 0x07E0, 0x001F, 0x8410},
        {16, softdd::Layout::Rgb555, 0x7C00, 0x03E0, 0x001F, 0x4210},
        {24, softdd::Layout::Rgb565, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080},
        {32, softdd::Layout::Xrgb8888, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080},
        {32, softdd::Layout::Xbgr8888, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << softdd::layoutInfo(c.layout).name);
        // The layout in the 24-bit row is a filler that shows up in the trace text and is not
        // applied.
        if (c.bits != 24) softdd::setLayout(c.layout);
        start(false, c.bits);
        // Both counts are taken after start(), so a difference later on can come only from read().
        const int surfaces = softdd::liveObjects().surfaces;
        const uint64_t blocks = gfxHostMemory()->stats(2).blocks;
        gfxHostPixelFormat format;
        ASSERT_TRUE(format.read(_renderer));
        EXPECT_EQ(format.info.bitsPerPixel, c.bits);
        EXPECT_EQ(format.pack(255, 0, 0), c.red);
        EXPECT_EQ(format.pack(0, 255, 0), c.green);
        EXPECT_EQ(format.pack(0, 0, 255), c.blue);
        EXPECT_EQ(format.pack(0x80, 0x80, 0x80), c.grey);
        EXPECT_EQ(softdd::liveObjects().surfaces, surfaces) << "the probe bitmap is gone";
        EXPECT_EQ(gfxHostMemory()->stats(2).blocks, blocks);
        _renderer.clearFrame(format.pack(0x80, 0x80, 0x80));
        EXPECT_TRUE(allPixels(c.grey));
        shutDown(_renderer);
        // Puts back one layout for 16 bits and one for 32, so that Rgb555 or Xbgr8888 does not
        // leak into later rounds.
        softdd::setLayout(softdd::Layout::Rgb565);
        softdd::setLayout(softdd::Layout::Xrgb8888);
    }
    // Before start-up there is no display to learn the format of.
    gfxHostPixelFormat none;
    // The last round has shut the renderer down. A refused read leaves pack() answering 0 even for
    // white.
    EXPECT_FALSE(none.read(_renderer));
    EXPECT_EQ(none.pack(255, 255, 255), 0u);
}

// A busy blit is repeated until it goes through: two refusals make three calls. A lost surface is
// restored once but not cleared again in the same call, so that frame's clear is skipped. A
// failing restore, or an error other than these two, ends in one report.
TEST_F(FrameTest, ClearUnderTheLostSurfaceRule) {
    struct Case {
        const char* what;
        HRESULT blt;
        int bltTimes;
        HRESULT restore; // DD_OK: not scripted
        size_t blts, restores;
        bool filled;
        const char* reportedName;
        const char* reportedText;
    };
    const Case cases[] = {
        {"still drawing twice", DDERR_WASSTILLDRAWING, 2, DD_OK, 3, 0, true, nullptr, nullptr},
        {"lost and restored", DDERR_SURFACELOST, 1, DD_OK, 1, 1, false, nullptr, nullptr},
        {"lost, restore still drawing", DDERR_SURFACELOST, 1, DDERR_WASSTILLDRAWING, 1, 1, false,
         "DDERR_WASSTILLDRAWING", kStillDrawingText},
        {"wrong mode is reported here", DDERR_WRONGMODE, 1, DD_OK, 1, 0, false, "DDERR_WRONGMODE",
         "This surface cannot be restored because it was created in a different mode."},
    };
    start(false, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lays down a known colour before anything is scripted; finding 0x1234 afterwards proves
        // that the second clear wrote nothing.
        _renderer.clearFrame(0x1234);
        softdd::clearJournal();
        gfxHostLog::clearCapture();
        softdd::scriptResult(Method::Blt, c.blt, c.bltTimes, Device::_backbuffer);
        if (c.restore != DD_OK) softdd::scriptResult(Method::Restore, c.restore, 1, Device::_backbuffer);

        _renderer.clearFrame(0x00FF);
        EXPECT_EQ(softdd::countCalls(Method::Blt, Device::_backbuffer), c.blts);
        EXPECT_EQ(softdd::countCalls(Method::Restore, Device::_backbuffer), c.restores);
        EXPECT_TRUE(allPixels(c.filled ? 0x00FF : 0x1234));
        std::vector<std::string> expected;
        if (c.reportedName) expected.push_back(report(c.reportedName, "clearFrame()", c.reportedText));
        EXPECT_EQ(capturedLog(), expected);
        softdd::clearScripts();
    }
}

TEST_F(FrameTest, RenderFrameReportsWhetherTheFramePresented) {
    start(false, 32);
    EXPECT_EQ(_renderer.renderFrame(), 1);
    // Aimed at the primary because a windowed present is a blit onto it.
    softdd::scriptResult(Method::Blt, DDERR_GENERIC, 1, Device::_primary);
    EXPECT_EQ(_renderer.renderFrame(), 0);
    EXPECT_EQ(capturedLog(),
              std::vector<std::string>{report("DDERR_GENERIC", "s_flipBackbuffer( 1 )", kGenericText)});
}

// After the chain is gone the frame operations touch nothing.
TEST_F(FrameTest, NoChainNoWork) {
    start(false, 32);
    // Goes past the renderer, which is not shut down itself, and ends the windowed chain too,
    // despite the name.
    gfxDirectDraw7::s_fullscreenShutdown();
    softdd::clearJournal();
    gfxHostLog::clearCapture();
    _renderer.clearFrame(0);
    // Returns 0 as a failed present does, but without a report.
    EXPECT_EQ(_renderer.renderFrame(), 0);
    EXPECT_TRUE(softdd::journal().empty());
    EXPECT_TRUE(capturedLog().empty());
}

// The back buffer keeps the size it was built with; the present stretches it over the grown window.
TEST_F(FrameTest, PresentCoversAGrownWindowWithTheSameBackBuffer) {
    start(false, 32);
    ASSERT_TRUE(softdd::resizeWindow(_window, 1000, 700));
    // Resizing changes only the window; this call makes the renderer take over the new client
    // area.
    _renderer.moveWindow(_window);
    _renderer.clearFrame(0x00FF00);
    softdd::clearJournal();
    ASSERT_EQ(_renderer.renderFrame(), 1);

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(Device::_backbuffer->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 800u);
    EXPECT_EQ(desc.dwHeight, 600u);
    ASSERT_EQ(softdd::countCalls(Method::Blt), 1u);
    const softdd::JournalEntry& blt = softdd::journal().front();
    EXPECT_FALSE(blt.hasRect[1]) << "the whole back buffer";
    // rect[0] is the destination. Its size is compared, as the window does not sit at the screen's
    // origin.
    EXPECT_EQ(blt.rect[0].right - blt.rect[0].left, 1000);
    EXPECT_EQ(blt.rect[0].bottom - blt.rect[0].top, 700);

    const softdd::Screen screen = softdd::readScreen();
    const std::vector<uint8_t> rgb = softdd::toRgb8(screen);
    // Beyond the back buffer's 800 x 600 from the window's corner, still on the 1024 x 768 desktop.
    const size_t at = (static_cast<size_t>(740) * static_cast<size_t>(screen.width) + 1020) * 3;
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + at, rgb.begin() + at + 3),
              (std::vector<uint8_t>{0, 255, 0}));
}

TEST_F(FrameTest, MoveWindowFollowsTheClientAreaOnlyWhenWindowed) {
    start(false, 32);
    // A copy, since moveWindow() changes the rectangle it is compared with.
    const RECT before = Device::_wndRect;
    softdd::moveWindow(_window, 110, 70);
    _renderer.moveWindow(_window);
    EXPECT_EQ(Device::_wndRect.left, before.left + 10);
    EXPECT_EQ(Device::_wndRect.top, before.top + 20);
    EXPECT_EQ(Device::_wndRect.right, before.right + 10);
    EXPECT_EQ(Device::_wndRect.bottom, before.bottom + 20);
    shutDown(_renderer);

    start(true, 32);
    softdd::moveWindow(_window, 200, 100);
    _renderer.moveWindow(_window);
    // Full screen keeps the rectangle at the display's origin, wherever the window has been moved.
    EXPECT_EQ(Device::_wndRect.left, 0);
    EXPECT_EQ(Device::_wndRect.top, 0);
    EXPECT_EQ(Device::_wndRect.right, 800);
    EXPECT_EQ(Device::_wndRect.bottom, 600);
}

} // namespace
