// Cooperative level, display mode, the surface chain in both modes, off-screen surfaces and the
// pixel-format analysis.
#include "deviceFixture.h"
#include "engine/gfxHostLog.h"

namespace {

using softdd::Method;

// Fills in dwSize before the call because DirectDraw reads that field to tell which version of the
// structure it was given. A failed call is only recorded as a test failure and does not stop the
// caller, so later checks may then compare fields that were not filled.
DDSURFACEDESC2 describe(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc;
}

// Right and bottom are the edges just past the area, as in any Win32 RECT: a 640x480 client area
// at (100, 50) gives 740 and 530. The four edges are checked separately, so one run shows each
// edge that is off.
void expectRect(const RECT& rect, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

using SurfaceChainTest = DeviceTest;

TEST_F(SurfaceChainTest, WindowedChainFollowsTheClientArea) {
    createDevice();
    HWND window = softdd::createWindow(100, 50, 640, 480);
    ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, false));
    EXPECT_EQ(Device::_coopFlags, 0x8);
    // Drops whatever the level call logged, so the empty check and the full comparison further
    // down see the later steps alone.
    gfxHostLog::clearCapture();
    // Windowed: the desktop's mode stays, nothing is logged or stored.
    EXPECT_TRUE(gfxDirectDraw7::s_setDisplayMode(800, 600, 16));
    EXPECT_TRUE(capturedLog().empty());
    // The refused-in-effect 800x600 request must not leak into the drawing-area size. It stays 0
    // until the chain below takes 640x480 from the window's client area.
    EXPECT_EQ(Device::_winWidth, 0u);

    // Only a change of the generation is checked, not its new value. ExistingBackBufferIsReused
    // covers the opposite case, where the surface is kept and the number must stay.
    const uint32_t generation = Device::_backbufferGeneration;
    ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(window, 1));
    EXPECT_NE(Device::_backbufferGeneration, generation);
    EXPECT_EQ(Device::_winWidth, 640u);
    EXPECT_EQ(Device::_winHeight, 480u);
    expectRect(Device::_wndRect, 100, 50, 740, 530);
    const DDSURFACEDESC2 desc = describe(Device::_backbuffer);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.dwHeight, 480u);
    // The cached pitch has to equal the one DirectDraw reports, since a surface's rows may be
    // longer than width times bytes per pixel.
    EXPECT_EQ(Device::_backbufferPitch, static_cast<uint32_t>(desc.lPitch));
    EXPECT_NE(Device::_clipper, nullptr);
    EXPECT_EQ(Device::_bitsPerPixel, 32);

    // The lines follow the order of the steps. Creating the back buffer leaves no line, because
    // s_createSurface logs only on failure, so the journal is searched for it below.
    EXPECT_EQ(capturedLog(),
              (std::vector<std::string>{
                  progress("...CreateSurface( PRIMARY ): "), success(), progress("...CreateClipper(): "),
                  success(), progress("......SetHWnd(): "), success(), progress("......SetClipper(): "),
                  success(), progress("...GetSurfaceDesc( BACKBUFFER ): "), success()}));
    // The back buffer lives in system memory; the clipper went onto the primary surface.
    size_t offscreen = 0;
    for (const auto& entry : softdd::journal()) {
        // The flags are compared whole rather than tested bit by bit, so the primary surface,
        // which goes through CreateSurface as well, is not counted.
        if (entry.method == Method::CreateSurface &&
            entry.flags == (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY))
            ++offscreen;
        if (entry.method == Method::SetClipper) {
            EXPECT_EQ(entry.object, Device::_primary);
            EXPECT_EQ(entry.other, Device::_clipper);
        }
    }
    EXPECT_EQ(offscreen, 1u);
    EXPECT_EQ(softdd::countCalls(Method::SetClipper), 1u);
}

// Each array runs red, green, blue. The shift is the position of the channel's lowest bit and the
// bit count is its width, so 0x7E0 is given as shift 5 and 6 bits.
struct LayoutCase {
    softdd::Layout layout;
    int bpp;
    uint32_t masks[3];
    int shifts[3];
    int bits[3];
};

TEST_F(SurfaceChainTest, FullScreenChainAtTheModeSizeDerivesThePixelFormat) {
    // Depth and channel widths are independent: Rgb444 uses 12 colour bits in a 16-bit pixel, and
    // Xrgb8888 uses 24 in 32. The Bgr and Xbgr rows swap the red and blue masks, which catches
    // code that assumes red is the highest channel.
    const LayoutCase cases[] = {
        {softdd::Layout::Rgb565, 16, {0xF800, 0x7E0, 0x1F}, {11, 5, 0}, {5, 6, 5}},
        {softdd::Layout::Rgb555, 16, {0x7C00, 0x3E0, 0x1F}, {10, 5, 0}, {5, 5, 5}},
        {softdd::Layout::Bgr565, 16, {0x1F, 0x7E0, 0xF800}, {0, 5, 11}, {5, 6, 5}},
        {softdd::Layout::Rgb444, 16, {0xF00, 0xF0, 0xF}, {8, 4, 0}, {4, 4, 4}},
        {softdd::Layout::Xrgb8888, 32, {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {8, 8, 8}},
        {softdd::Layout::Xbgr8888, 32, {0xFF, 0xFF00, 0xFF0000}, {0, 8, 16}, {8, 8, 8}},
        {softdd::Layout::Xrgb2101010, 32, {0x3FF00000, 0xFFC00, 0x3FF}, {20, 10, 0}, {10, 10, 10}},
    };
    HWND window = softdd::createWindow(0, 0, 800, 600);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(softdd::layoutInfo(c.layout).name);
        // The layout is chosen before the device and chain exist, because the masks are taken from
        // the back buffer's description while the chain is being built.
        softdd::setLayout(c.layout);
        createDevice();
        ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, true));
        EXPECT_EQ(Device::_coopFlags, 0x13);
        ASSERT_TRUE(gfxDirectDraw7::s_setDisplayMode(800, 600, c.bpp));
        ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(window, 1));

        const DDSURFACEDESC2 desc = describe(Device::_backbuffer);
        EXPECT_EQ(desc.dwWidth, 800u);
        EXPECT_EQ(desc.dwHeight, 600u);
        expectRect(Device::_wndRect, 0, 0, 800, 600);
        // Full screen has two back surfaces: _primaryBack is the one attached to the primary,
        // while _backbuffer is a separate off-screen surface of the mode's size. No clipper is
        // made in this mode.
        EXPECT_NE(Device::_primaryBack, nullptr);
        EXPECT_EQ(Device::_clipper, nullptr);
        EXPECT_EQ(Device::_bitsPerPixel, c.bpp);
        EXPECT_EQ(Device::_redBitMask, c.masks[0]);
        EXPECT_EQ(Device::_grnBitMask, c.masks[1]);
        EXPECT_EQ(Device::_bluBitMask, c.masks[2]);
        EXPECT_EQ(Device::_redShift, c.shifts[0]);
        EXPECT_EQ(Device::_grnShift, c.shifts[1]);
        EXPECT_EQ(Device::_bluShift, c.shifts[2]);
        EXPECT_EQ(Device::_redBits, c.bits[0]);
        EXPECT_EQ(Device::_grnBits, c.bits[1]);
        EXPECT_EQ(Device::_bluBits, c.bits[2]);

        EXPECT_EQ(
            capturedLog(),
            (std::vector<std::string>{
                progress(
                    "...SetCooperativeLevel( DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN ): "),
                success(), progress("...SetDisplayMode( 800, 600, " + std::to_string(c.bpp) + " ): "),
                success(), progress("...CreateSurface( PRIMARY, 1 ): "), success(),
                progress("...GetAttachedSurface( BACKBUFFER ): "), success(),
                progress("...GetSurfaceDesc( BACKBUFFER ): "), success()}));
        // Each pass undoes the mode change before the teardown, so the next layout starts again
        // from createDevice with the desktop's mode in place.
        ASSERT_TRUE(gfxDirectDraw7::s_restoreDisplayMode());
        gfxDirectDraw7::s_terminate();
    }
}

// What each step hands DirectDraw: the level's flag word, the display mode with the default
// refresh rate, and the description of every surface of the chain.
TEST_F(SurfaceChainTest, EachStepPassesItsFlagsAndDescription) {
    struct Call {
        Method method;
        uint32_t flags;  // the level, the mode's flags, or the surface caps
        int64_t args[4]; // CreateSurface: dwFlags, width, height, back buffers; SetDisplayMode: the mode
    };
    // The requested back buffer count of 1 reaches DirectDraw only in full screen; the windowed
    // primary is created with 0. Both primaries pass no size, and the off-screen surface that
    // follows carries it: 800x600 from the mode or 640x480 from the client area. Its caps, 0x840,
    // are the off-screen and system-memory pair that the first test counts.
    const struct {
        bool fullscreen;
        std::vector<Call> calls;
    } cases[] = {
        {true,
         {{Method::SetCooperativeLevel, 0x13, {}},
          {Method::SetDisplayMode, 0, {800, 600, 16, 0}},
          {Method::CreateSurface, 0x218, {0x21, 0, 0, 1}},
          {Method::GetAttachedSurface, DDSCAPS_BACKBUFFER, {}},
          {Method::CreateSurface, 0x840, {0x7, 800, 600, 0}}}},
        {false,
         {{Method::SetCooperativeLevel, 0x8, {}},
          {Method::CreateSurface, 0x200, {0x1, 0, 0, 0}},
          {Method::CreateSurface, 0x840, {0x7, 640, 480, 0}}}},
    };
    // The window's size differs from the 800x600 mode on purpose: the size of the back buffer then
    // shows which of the two it was taken from.
    HWND window = softdd::createWindow(0, 0, 640, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullscreen ? "full screen" : "windowed");
        createDevice();
        ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, c.fullscreen));
        // In the windowed pass this succeeds without reaching DirectDraw, which is why that list
        // has no SetDisplayMode entry.
        ASSERT_TRUE(gfxDirectDraw7::s_setDisplayMode(800, 600, 16));
        ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(window, 1));
        // The pointers lead into the journal's own entries, so the comparison is finished before
        // the closing calls can add more.
        std::vector<const softdd::JournalEntry*> seen;
        for (const auto& entry : softdd::journal())
            if (entry.method == Method::SetCooperativeLevel || entry.method == Method::SetDisplayMode ||
                entry.method == Method::CreateSurface || entry.method == Method::GetAttachedSurface)
                seen.push_back(&entry);
        // This must stop the test on a mismatch, because the loop uses the index of a seen call to
        // read the expected list and would otherwise run past its end.
        ASSERT_EQ(seen.size(), c.calls.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i]->method, c.calls[i].method);
            EXPECT_EQ(seen[i]->flags, c.calls[i].flags);
            // The other two methods have empty args in the table; theirs are not compared.
            if (c.calls[i].method == Method::CreateSurface || c.calls[i].method == Method::SetDisplayMode) {
                for (int a = 0; a < 4; ++a)
                    EXPECT_EQ(seen[i]->args[a], c.calls[i].args[a]) << "argument " << a;
            }
        }
        if (c.fullscreen) gfxDirectDraw7::s_restoreDisplayMode();
        gfxDirectDraw7::s_terminate();
    }
}

// The expected shift is the highest set bit plus one, minus the number of set bits. For an
// unbroken mask that is the lowest set bit: 0xF800 gives 15 + 1 - 5 = 11. Masks with gaps show the
// difference: 0x5 gives 2 + 1 - 2 = 1, and 0x80000001 gives 31 + 1 - 2 = 30. An empty mask gives 0
// for both.
TEST_F(SurfaceChainTest, MaskAnalysis) {
    const struct {
        uint32_t mask;
        int32_t shift;
        int32_t bits;
    } cases[] = {{0xF800, 11, 5},     {0x7E0, 5, 6},     {0x1F, 0, 5},   {0x7C00, 10, 5},
                 {0x3E0, 5, 5},       {0xFF0000, 16, 8}, {0xFF00, 8, 8}, {0xFF, 0, 8},
                 {0xFF000000, 24, 8}, {0x5, 1, 2},       {0, 0, 0},      {0x80000001, 30, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        // Starting from -1 proves that both outputs are written even for the zero mask, whose
        // expected results are 0.
        int32_t shift = -1;
        int32_t bits = -1;
        Device::_maskShiftAndBits(c.mask, shift, bits);
        EXPECT_EQ(shift, c.shift);
        EXPECT_EQ(bits, c.bits);
    }
}

TEST_F(SurfaceChainTest, RefusedLevelIsStillRecorded) {
    createDevice();
    HWND window = softdd::createWindow(0, 0, 800, 600);
    softdd::scriptResult(Method::SetCooperativeLevel, DDERR_GENERIC);
    EXPECT_FALSE(gfxDirectDraw7::s_setCooperativeLevel(window, true));
    // The word is stored although the call failed. Its value is the sum of the three flags named
    // in the log line: 0x1, 0x2 and 0x10.
    EXPECT_EQ(Device::_coopFlags, 0x13);
    EXPECT_EQ(
        capturedLog(),
        (std::vector<std::string>{
            progress("...SetCooperativeLevel( DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN ): "),
            failed(), report("DDERR_GENERIC", "s_setCooperativeLevel()", kGenericText)}));

    // The display-mode step acts on the level asked for, and keeps the size it was asked for.
    gfxHostLog::clearCapture();
    softdd::scriptResult(Method::SetDisplayMode, DDERR_GENERIC);
    // Had the refused level not been recorded, this call would take the windowed path and return
    // true without a log line.
    EXPECT_FALSE(gfxDirectDraw7::s_setDisplayMode(640, 480, 16));
    EXPECT_EQ(Device::_winWidth, 640u);
    EXPECT_EQ(Device::_winHeight, 480u);
    EXPECT_EQ(capturedLog(),
              (std::vector<std::string>{progress("...SetDisplayMode( 640, 480, 16 ): "), failed(),
                                        report("DDERR_GENERIC", "s_setDisplayMode()", kGenericText)}));
}

TEST_F(SurfaceChainTest, OffscreenSurfaceLogsOnlyWhenItFails) {
    createDevice();
    HWND window = softdd::createWindow(0, 0, 800, 600);
    ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, false));
    gfxHostLog::clearCapture();
    IDirectDrawSurface7* surface = gfxDirectDraw7::s_createSurface(64, 32, true);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(capturedLog().empty());
    // The caller receives the only reference, so the single Release below is enough to free the
    // surface.
    EXPECT_EQ(softdd::refCount(surface), 1u);
    const DDSURFACEDESC2 desc = describe(surface);
    EXPECT_EQ(desc.dwWidth, 64u);
    EXPECT_EQ(desc.dwHeight, 32u);
    surface->Release();

    softdd::scriptResult(Method::CreateSurface, DDERR_OUTOFMEMORY);
    EXPECT_EQ(gfxDirectDraw7::s_createSurface(64, 32, false), nullptr);
    EXPECT_EQ(capturedLog(),
              (std::vector<std::string>{progress("...CreateSurface( 64, 32, false ): "), failed(),
                                        report("DDERR_OUTOFMEMORY", "s_createSurface()", kOutOfMemoryText)}));
    // The refused call is journalled too and is the latest entry. With false as the last argument
    // the caps are the off-screen flag alone, without system memory.
    EXPECT_EQ(softdd::journal().back().flags, DDSCAPS_OFFSCREENPLAIN);
}

TEST_F(SurfaceChainTest, ExistingBackBufferIsReused) {
    createDevice();
    HWND window = softdd::createWindow(0, 0, 640, 480);
    ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, false));
    // The planted surface is 32x16, unlike the 640x480 client area, so reuse is shown to depend on
    // a surface being there and not on its size.
    Device::_backbuffer = gfxDirectDraw7::s_createSurface(32, 16, true);
    IDirectDrawSurface7* kept = Device::_backbuffer;
    const uint32_t generation = Device::_backbufferGeneration;
    // Forgets the creation of the planted surface, so the count below covers the chain alone.
    softdd::clearJournal();
    ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(window, 1));
    EXPECT_EQ(Device::_backbuffer, kept);
    EXPECT_EQ(Device::_backbufferGeneration, generation);
    EXPECT_EQ(softdd::countCalls(Method::CreateSurface), 1u) << "only the primary surface";
}

// A chain that fails part-way keeps what it made, but a clipper that could not be attached and a
// back buffer whose format could not be read, so that the chain shows as incomplete; the teardown
// releases the rest. A call that hands out an object and answers DD_OK without one fails its step
// as DDERR_GENERIC instead of letting the chain go on through a null interface.
TEST_F(SurfaceChainTest, FailureOfEachChainStep) {
    // The three flags after the context say which interfaces must still be set once the step has
    // failed. The last one marks methods that return an object, for which a DD_OK without an
    // object can be tried as well.
    struct Case {
        bool fullscreen;
        Method method;
        const char* context;
        bool primary, backbuffer, clipper;
        bool handsOutObject;
    };
    // The windowed steps run primary, back buffer, clipper, pixel format. A clipper failure
    // therefore leaves both surfaces, while a failed format query drops the back buffer but keeps
    // the clipper already attached. A scripted CreateSurface hits the primary, the first surface
    // made, so nothing remains.
    const Case cases[] = {
        {true, Method::CreateSurface, "s_createPrimaryWithBackbuffers( PRIMARY )", false, false, false, true},
        {true, Method::GetAttachedSurface, "s_createPrimaryWithBackbuffers( BACKBUFFER )", true, false, false,
         true},
        {false, Method::CreateSurface, "s_createPrimarySurface()", false, false, false, true},
        {false, Method::CreateClipper, "s_createClipper()", true, true, false, true},
        {false, Method::SetHWnd, "s_createClipper()", true, true, false, false},
        {false, Method::SetClipper, "s_createClipper()", true, true, false, false},
        {false, Method::GetSurfaceDesc, "s_queryPixelFormat()", true, false, true, false},
    };
    HWND window = softdd::createWindow(0, 0, 800, 600);
    for (const Case& c : cases) {
        for (HRESULT answer : {DDERR_GENERIC, DD_OK}) {
            if (answer == DD_OK && !c.handsOutObject) continue;
            SCOPED_TRACE(std::string(c.context) +
                         (answer == DD_OK ? " answering DD_OK without an object" : ""));
            createDevice();
            ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, c.fullscreen));
            ASSERT_TRUE(gfxDirectDraw7::s_setDisplayMode(800, 600, 16));
            // Reading the format is the last step, so a chain that fails anywhere must leave the
            // earlier depth as it was.
            const int32_t bitsBefore = Device::_bitsPerPixel;
            gfxHostLog::clearCapture();
            softdd::scriptResult(c.method, answer);
            EXPECT_FALSE(gfxDirectDraw7::s_createFlippingSurfaces(window, 1));
            EXPECT_EQ(Device::_primary != nullptr, c.primary);
            EXPECT_EQ(Device::_backbuffer != nullptr, c.backbuffer);
            EXPECT_EQ(Device::_clipper != nullptr, c.clipper);
            if (c.fullscreen) {
                EXPECT_EQ(Device::_primaryBack, nullptr);
            }
            EXPECT_EQ(Device::_bitsPerPixel, bitsBefore);
            const auto log = capturedLog();
            // Guards the two accesses counted from the end. A failing step writes three lines: its
            // progress text, the failure mark and the report.
            ASSERT_GE(log.size(), 3u);
            EXPECT_EQ(log[log.size() - 2], failed());
            EXPECT_EQ(log.back(), report("DDERR_GENERIC", c.context, kGenericText));
            if (c.fullscreen) gfxDirectDraw7::s_restoreDisplayMode();
            gfxDirectDraw7::s_terminate();
            // Removes an answer that was left unused, so it cannot hit a call in the next case.
            softdd::clearScripts();
        }
    }
}

TEST_F(SurfaceChainTest, PresentRectangleFollowsTheWindow) {
    createDevice();
    HWND window = softdd::createWindow(100, 50, 640, 480);
    ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, false));
    ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(window, 1));
    softdd::moveWindow(window, 110, 70);
    gfxHostLog::clearCapture();
    // The size stays 640x480 and only the origin moves, so the edges become 110 + 640 = 750 and 70
    // + 480 = 550.
    gfxDirectDraw7::s_adjustFlippingRect(window);
    expectRect(Device::_wndRect, 110, 70, 750, 550);
    EXPECT_TRUE(capturedLog().empty());

    // A refused question about the window is asked once more: every later frame is presented at
    // this rectangle until the window moves again.
    for (const Method refused : {Method::GetClientRect, Method::ClientToScreen}) {
        SCOPED_TRACE(softdd::methodName(refused));
        // Adding the method's number gives each round its own position. A rectangle left over from
        // an earlier step would then not match, so the check proves that the second try succeeded.
        softdd::moveWindow(window, 120 + static_cast<int>(refused), 80);
        softdd::scriptResult(refused, DDERR_GENERIC);
        gfxDirectDraw7::s_adjustFlippingRect(window);
        expectRect(Device::_wndRect, 120 + static_cast<int>(refused), 80, 760 + static_cast<int>(refused),
                   560);
    }
    softdd::moveWindow(window, 110, 70);

    // Full screen without a drawing-area size falls back to the client area on the desktop.
    Device::_coopFlags = 0x13;
    Device::_winWidth = 0;
    gfxDirectDraw7::s_adjustFlippingRect(window);
    expectRect(Device::_wndRect, 110, 70, 750, 550);
    Device::_winWidth = 800;
    Device::_winHeight = 600;
    // With a drawing-area size present, the rectangle is that size at the origin, and the window's
    // position at (110, 70) no longer matters.
    gfxDirectDraw7::s_adjustFlippingRect(window);
    expectRect(Device::_wndRect, 0, 0, 800, 600);
    Device::_coopFlags = 0x8;
}

} // namespace
