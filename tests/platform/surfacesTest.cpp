// Surface memory, Lock, Blt (fill, copy, stretch, clipping) and BltFast.
#include "standin.h"

using namespace standin_test;

namespace {

class Surfaces : public StandIn {};

TEST_F(Surfaces, FillWritesTheValueInTheSurfaceFormatAndNothingOutsideTheRectangle) {
    struct Case {
        int bpp;
        bool rgb555;
        DWORD fill;
        uint32_t expected; // the pixel as stored, masked to its bytes
    };
    // The fill value is cut to the low bytes of a pixel: 0xABCD1234 is stored as 0x1234 in 16 bits
    // and 0xFF010203 as 0x010203 in 24 bits, while 32 bits keep the top byte too.
    const Case cases[] = {
        {16, false, 0xF800, 0xF800},         {16, true, 0x7C1F, 0x7C1F},
        {16, false, 0xABCD1234, 0x1234},     {24, false, 0x00123456, 0x123456},
        {24, false, 0xFF010203, 0x010203},   {32, false, 0x00F80000, 0x00F80000},
        {32, false, 0xDEADBEEF, 0xDEADBEEF},
    };
    windowed();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, fill 0x" << std::hex << c.fill);
        IDirectDrawSurface7* s = offscreen(37, 9, c.bpp, c.rgb555);
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC2 d = emptyDesc();
        ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
        // A row of 37 pixels takes 74, 111 or 148 bytes at 16, 24 or 32 bits. The pitch must be
        // strictly larger, or a fill that steps by the row's width would go unnoticed.
        EXPECT_GT(d.lPitch, static_cast<LONG>(37 * c.bpp / 8)) << "rows are padded, so pitch mistakes show";
        {
            // A background that is not zero reveals stray writes, even of zero. All four bytes are
            // equal, so set() stores the same byte pattern whichever depth cuts the value.
            Pixels p(s);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 37; ++x)
                    p.set(x, y, 0x5A5A5A5A);
        }
        // Right and bottom are exclusive, so the fill covers columns 3 to 35 and rows 2 to 7.
        // Every side keeps a margin of at least one pixel in which an overrun would show.
        RECT r = {3, 2, 36, 8};
        DDBLTFX fx = fillFx(c.fill);
        ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        {
            Pixels p(s);
            // Shifting a 32-bit one by 32 is undefined in C++, so the 32-bit mask is written out.
            // The other depths give 0xFFFF and 0xFFFFFF.
            const uint32_t mask = c.bpp == 32 ? 0xFFFFFFFFu : (1u << c.bpp) - 1;
            const uint32_t untouched = 0x5A5A5A5Au & mask;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 37; ++x) {
                    bool in = x >= 3 && x < 36 && y >= 2 && y < 8;
                    ASSERT_EQ(p.get(x, y) & mask, in ? c.expected : untouched) << "pixel " << x << "," << y;
                }
        }
        s->Release();
    }
}

TEST_F(Surfaces, CopyAndNearestNeighbourStretch) {
    windowed();
    IDirectDrawSurface7* src = offscreen(4, 4);
    IDirectDrawSurface7* dst = offscreen(16, 16);
    // The temporary locks src, writes the pattern and unlocks at the end of this statement, so the
    // following Blt finds the surface free.
    Pixels(src).pattern();

    // Same size at an offset: an exact copy.
    RECT whole = {0, 0, 4, 4}, at = {5, 6, 9, 10};
    ASSERT_EQ(dst->Blt(&at, src, &whole, DDBLT_WAIT, nullptr), DD_OK);
    {
        Pixels p(dst);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(p.get(5 + x, 6 + y), Pixels::code(x, y));
        // The copy fills columns 5 to 8, so 4 and 9 are its direct neighbours. Expecting 0 there
        // also relies on a new surface starting out zeroed.
        EXPECT_EQ(p.get(4, 6), 0u);
        EXPECT_EQ(p.get(9, 6), 0u);
    }

    // Doubling repeats every source pixel twice in each direction.
    RECT twice = {0, 0, 8, 8};
    // A null source rectangle means the whole 4x4 source. Destination pixel (5, 2), for instance,
    // must show source pixel (2, 1).
    ASSERT_EQ(dst->Blt(&twice, src, nullptr, 0, nullptr), DD_OK);
    {
        Pixels p(dst);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(p.get(x, y), Pixels::code(x / 2, y / 2)) << x << "," << y;
    }

    // Halving samples under each destination pixel's centre: source columns and rows 1 and 3.
    IDirectDrawSurface7* small = offscreen(2, 2);
    // With both rectangles null the whole source goes to the whole destination. Destination column
    // d samples floor((d + 0.5) * 4 / 2), which is 1 for column 0 and 3 for column 1.
    ASSERT_EQ(small->Blt(nullptr, src, nullptr, 0, nullptr), DD_OK);
    {
        Pixels p(small);
        EXPECT_EQ(p.get(0, 0), Pixels::code(1, 1));
        EXPECT_EQ(p.get(1, 0), Pixels::code(3, 1));
        EXPECT_EQ(p.get(0, 1), Pixels::code(1, 3));
        EXPECT_EQ(p.get(1, 1), Pixels::code(3, 3));
    }

    // An overlapping copy within one surface reads every source pixel before it is overwritten.
    RECT down = {0, 0, 8, 8}, downTo = {1, 1, 9, 9};
    // The source is the doubled pattern left by the earlier stretch. A plain forward copy would
    // write code(0, 0) to (2, 2) and then read it back for (3, 3), where code(1, 1) belongs.
    ASSERT_EQ(dst->Blt(&downTo, dst, &down, 0, nullptr), DD_OK);
    {
        Pixels p(dst);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(p.get(x + 1, y + 1), Pixels::code(x / 2, y / 2));
    }
    small->Release();
    src->Release();
    dst->Release();
}

TEST_F(Surfaces, BltRefusesBadArguments) {
    windowed();
    IDirectDrawSurface7* src = offscreen(8, 8);
    IDirectDrawSurface7* dst = offscreen(8, 8);
    // src and dst take the display's depth, while this one is forced to 16 bits so that its format
    // differs from theirs.
    IDirectDrawSurface7* other = offscreen(8, 8, 16);
    DDBLTFX fx = fillFx(0), badFx = fillFx(0);
    badFx.dwSize = 100 + 1;
    // On the 8x8 surfaces the first rectangle ends one column too far, at 9. The second has its
    // right edge left of its left edge, and the third has height but no width.
    RECT outside = {4, 4, 9, 8}, inverted = {5, 0, 4, 8}, empty = {2, 2, 2, 5};
    struct Case {
        const char* what;
        LPRECT dest;
        IDirectDrawSurface7* source;
        LPRECT sourceRect;
        DWORD flags;
        LPDDBLTFX fx;
        HRESULT expected;
    };
    // Apart from the fault named in its first column, a row passes usable arguments, so the
    // returned code can be tied to that fault. The "not a surface" row points at a live DDBLTFX:
    // the object must be recognised as foreign, not used as a surface.
    const Case cases[] = {
        {"fill without DDBLTFX", nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr, DDERR_INVALIDPARAMS},
        {"DDBLTFX of wrong size", nullptr, nullptr, nullptr, DDBLT_COLORFILL, &badFx, DDERR_INVALIDPARAMS},
        {"copy without source", nullptr, nullptr, nullptr, 0, nullptr, DDERR_INVALIDPARAMS},
        {"wait and do-not-wait", nullptr, src, nullptr, DDBLT_WAIT | DDBLT_DONOTWAIT, nullptr,
         DDERR_INVALIDPARAMS},
        {"unknown flag", nullptr, src, nullptr, 0x2, nullptr, DDERR_INVALIDPARAMS},
        {"not a surface", nullptr, reinterpret_cast<IDirectDrawSurface7*>(&fx), nullptr, 0, nullptr,
         DDERR_INVALIDOBJECT},
        {"destination leaves the surface", &outside, src, nullptr, 0, nullptr, DDERR_INVALIDRECT},
        {"inverted destination", &inverted, nullptr, nullptr, DDBLT_COLORFILL, &fx, DDERR_INVALIDRECT},
        {"empty destination", &empty, nullptr, nullptr, DDBLT_COLORFILL, &fx, DDERR_INVALIDRECT},
        {"source leaves the surface", nullptr, src, &outside, 0, nullptr, DDERR_INVALIDRECT},
        {"other pixel format", nullptr, other, nullptr, 0, nullptr, DDERR_INVALIDPIXELFORMAT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dst->Blt(c.dest, c.source, c.sourceRect, c.flags, c.fx), c.expected) << c.what;

    DDSURFACEDESC2 d = emptyDesc();
    // This lock is taken by hand because it has to stay in force across the next three calls. A
    // lock on either side blocks a blit, and BltFast follows the same rule as Blt.
    ASSERT_EQ(src->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DDERR_SURFACEBUSY) << "locked source";
    EXPECT_EQ(src->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACEBUSY)
        << "locked destination";
    EXPECT_EQ(dst->BltFast(0, 0, src, nullptr, 0), DDERR_SURFACEBUSY);
    EXPECT_EQ(src->Unlock(nullptr), DD_OK);
    other->Release();
    src->Release();
    dst->Release();
}

TEST_F(Surfaces, LockValidatesItsRectangleAndPointsAtItsTopLeft) {
    windowed();
    IDirectDrawSurface7* s = offscreen(20, 10);
    struct Case {
        RECT rect;
        HRESULT expected;
    };
    // Edges are half-open on a 20x10 surface: {19, 9, 20, 10} is the last single pixel and valid,
    // while a right edge of 21 or a bottom of 11 is one too far. Negative, empty and inverted
    // rectangles are refused as well.
    const Case cases[] = {
        {{0, 0, 20, 10}, DD_OK},
        {{19, 9, 20, 10}, DD_OK},
        {{3, 4, 5, 6}, DD_OK},
        {{0, 0, 21, 10}, DDERR_INVALIDRECT},
        {{0, 0, 20, 11}, DDERR_INVALIDRECT},
        {{-1, 0, 5, 5}, DDERR_INVALIDRECT},
        {{0, -1, 5, 5}, DDERR_INVALIDRECT},
        {{5, 5, 5, 6}, DDERR_INVALIDRECT},
        {{5, 6, 6, 5}, DDERR_INVALIDRECT},
    };
    DDSURFACEDESC2 whole = emptyDesc();
    // Locking the whole surface once gives the base address and pitch for the loop. They are
    // compared after the unlock, so the test also requires that the memory stays in place between
    // locks.
    ASSERT_EQ(s->Lock(nullptr, &whole, 0, nullptr), DD_OK);
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(whole.dwWidth, 20u);
    EXPECT_EQ(whole.ddpfPixelFormat.dwRGBBitCount, 32u);
    EXPECT_TRUE(whole.dwFlags & DDSD_LPSURFACE);
    for (const Case& c : cases) {
        RECT r = c.rect;
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        DDSURFACEDESC2 d = emptyDesc();
        ASSERT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), c.expected);
        // A refused Lock must leave the surface unlocked. There is nothing to undo here, and a
        // lock left behind would make the next valid row fail with DDERR_SURFACEBUSY.
        if (c.expected != DD_OK) continue;
        // Pixels take 4 bytes at the default 32 bits, so {3, 4, 5, 6} must point 4 rows and 12
        // bytes past the base.
        EXPECT_EQ(d.lpSurface, static_cast<uint8_t*>(whole.lpSurface) + r.top * whole.lPitch + r.left * 4);
        EXPECT_EQ(d.lPitch, whole.lPitch);
        EXPECT_EQ(s->Unlock(&r), DD_OK);
    }

    DDSURFACEDESC2 d = emptyDesc(), small = emptyDesc();
    small.dwSize = 100;
    int event = 0;
    EXPECT_EQ(s->Lock(nullptr, nullptr, 0, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(s->Lock(nullptr, &small, 0, nullptr), DDERR_INVALIDPARAMS);
    // The last argument of Lock has to be null; the address of a local variable is enough to
    // provoke the refusal.
    EXPECT_EQ(s->Lock(nullptr, &d, 0, &event), DDERR_INVALIDPARAMS);
    // DDERR_NOTLOCKED proves that none of the three refused calls above left a lock behind.
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    // Locks do not nest: a second one is refused and not counted, so a single Unlock frees the
    // surface and the next one finds nothing to release.
    EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    s->Release();
}

TEST_F(Surfaces, BltFastCopiesWithoutStretchAndRefusesRectanglesLeavingEitherSurface) {
    windowed();
    IDirectDrawSurface7* src = offscreen(6, 5);
    IDirectDrawSurface7* dst = offscreen(10, 10);
    Pixels(src).pattern();
    // The part is 3 wide and 4 high. Placed at (7, 6) it ends exactly at column and row 10, the
    // furthest position that still fits the destination.
    RECT part = {1, 1, 4, 5};
    ASSERT_EQ(dst->BltFast(7, 6, src, &part, DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT), DD_OK);
    {
        Pixels p(dst);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
                ASSERT_EQ(p.get(7 + x, 6 + y), Pixels::code(1 + x, 1 + y));
        EXPECT_EQ(p.get(6, 6), 0u);
    }
    RECT beyond = {4, 0, 7, 2};
    // 8 + 3 = 11 passes the right edge at 10 by one column.
    EXPECT_EQ(dst->BltFast(8, 6, src, &part, 0), DDERR_INVALIDRECT) << "leaves the destination";
    // In 32-bit arithmetic 0xFFFFFFFF + 3 wraps to 2, which would pass a check that looks only at
    // the computed right edge.
    EXPECT_EQ(dst->BltFast(0xFFFFFFFF, 0, src, &part, 0), DDERR_INVALIDRECT) << "x wraps around";
    EXPECT_EQ(dst->BltFast(0, 0, src, &beyond, 0), DDERR_INVALIDRECT) << "leaves the source";
    // src was never given a colour key, so asking for one is an error and not a plain copy.
    EXPECT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY), DDERR_NOCOLORKEY);
    EXPECT_EQ(dst->BltFast(0, 0, nullptr, nullptr, 0), DDERR_INVALIDPARAMS);

    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(dst->SetClipper(clipper), DD_OK);
    // The 6x5 source would fit at (0, 0) without any clipping. The attached clipper alone makes
    // BltFast refuse, which is why this check comes after all the others on dst.
    EXPECT_EQ(dst->BltFast(0, 0, src, nullptr, 0), DDERR_BLTFASTCANTCLIP);
    clipper->Release();
    src->Release();
    dst->Release();
}

// The windowed present: a back buffer blitted onto the desktop at the window's client area, the
// clipper keeping it inside that area and inside the desktop.
TEST_F(Surfaces, ClipperClipsToTheClientAreaAndTheDesktop) {
    windowed();
    IDirectDrawSurface7* screen = primary();
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    EXPECT_EQ(clipper->SetHWnd(0, reinterpret_cast<HWND>(0x4321)), DDERR_INVALIDPARAMS) << "unknown window";
    ASSERT_EQ(screen->SetClipper(clipper), DD_OK);
    // The clipper has no window yet, but the missing DDBLTFX is reported first. Only the complete
    // call below gets as far as DDERR_NOCLIPLIST.
    EXPECT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
    DDBLTFX fx = fillFx(1);
    EXPECT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_NOCLIPLIST);
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);

    // The window hangs over the desktop's bottom-right corner (desktop 1024x768).
    ASSERT_TRUE(softdd::moveWindow(window, 1000, 750));
    ASSERT_TRUE(softdd::resizeWindow(window, 40, 30));
    IDirectDrawSurface7* back = offscreen(40, 30);
    Pixels(back).pattern();
    // The destination is larger than the client area on the left and top as well.
    RECT dest = {990, 740, 1040, 780};
    RECT from = {0, 0, 40, 30};
    ASSERT_EQ(screen->Blt(&dest, back, &from, DDBLT_WAIT, nullptr), DD_OK);

    softdd::Screen shot = softdd::readScreen();
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    // shot is captured by reference, so after it is reassigned further down the same lambda reads
    // the new picture. The 4 bytes per pixel assume the default 32-bit desktop.
    auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, shot.pixels.data() + y * shot.pitch + x * 4, 4);
        return v;
    };
    // Stretch 40x30 onto 50x40: destination pixel d shows source floor((d + 0.5) * 40 / 50).
    auto sourceX = [](int x) { return ((2 * (x - 990) + 1) * 40) / (2 * 50); };
    auto sourceY = [](int y) { return ((2 * (y - 740) + 1) * 30) / (2 * 40); };
    for (int y = 740; y < 768; ++y)
        for (int x = 990; x < 1024; ++x) {
            bool visible = x >= 1000 && y >= 750;
            ASSERT_EQ(pixel(x, y), visible ? Pixels::code(sourceX(x), sourceY(y)) : 0u) << x << "," << y;
        }

    // A minimized window shows nothing; ShowWindow(SW_RESTORE) brings it back.
    DDBLTFX white = fillFx(0xFFFFFF);
    ASSERT_TRUE(softdd::minimizeWindow(window));
    // Drawing to a minimized window succeeds but changes nothing, so the whole screen is compared
    // with the earlier picture.
    ASSERT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &white), DD_OK);
    EXPECT_EQ(softdd::readScreen().pixels, shot.pixels);
    ShowWindow(window, SW_RESTORE);
    ASSERT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &white), DD_OK);
    shot = softdd::readScreen();
    // A fill without a rectangle is still confined to the client area: (1010, 760) lies inside it,
    // and (999, 760) is the column just left of it.
    EXPECT_EQ(pixel(1010, 760), 0xFFFFFFu);
    EXPECT_EQ(pixel(999, 760), 0u);

    back->Release();
    screen->Release();
    clipper->Release();
}

TEST_F(Surfaces, CreateSurfaceChecksItsDescription) {
    DDSURFACEDESC2 d = emptyDesc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = d.dwHeight = 8;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    // The out pointer starts as a non-null dummy, so the check below proves that a failed call
    // sets it to null.
    IDirectDrawSurface7* s = reinterpret_cast<IDirectDrawSurface7*>(&d);
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    EXPECT_EQ(s, nullptr);
    windowed();

    struct Case {
        const char* what;
        DWORD flags, width, height, caps;
        HRESULT expected;
    };
    const DWORD sized = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    const DWORD sys = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    // The 16384x16384 row has acceptable sides but needs 1 GiB at 32 bits, so it fails for memory
    // and not for its parameters. The flip chain row gives no size flags and fails only because
    // windowed() did not take exclusive mode.
    const Case cases[] = {
        {"no height", DDSD_CAPS | DDSD_WIDTH, 8, 8, sys, DDERR_INVALIDPARAMS},
        {"zero width", sized, 0, 8, sys, DDERR_INVALIDPARAMS},
        {"absurd height", sized, 8, 0x80000000u, sys, DDERR_INVALIDPARAMS},
        {"too large", sized, 16384, 16384, sys, DDERR_OUTOFMEMORY},
        {"flip without primary", sized, 8, 8, sys | DDSCAPS_FLIP | DDSCAPS_COMPLEX, DDERR_INVALIDCAPS},
        {"system and video memory", sized, 8, 8, sys | DDSCAPS_VIDEOMEMORY, DDERR_INVALIDCAPS},
        {"flip chain when not exclusive", DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 0, 0,
         DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, DDERR_NOEXCLUSIVEMODE},
        {"plain 1x1", sized, 1, 1, sys, DD_OK},
        {"off-screen, memory left to the driver", sized, 3, 2, DDSCAPS_OFFSCREENPLAIN, DD_OK},
    };
    for (const Case& c : cases) {
        d = emptyDesc();
        d.dwFlags = c.flags;
        d.dwWidth = c.width;
        d.dwHeight = c.height;
        // Set for every row, but it only matters where the flags include DDSD_BACKBUFFERCOUNT.
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps = c.caps;
        s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), c.expected) << c.what;
        EXPECT_EQ(s != nullptr, c.expected == DD_OK) << c.what;
        if (s) s->Release();
    }
    d = emptyDesc();
    d.dwSize = 124 - 4;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->CreateSurface(nullptr, &s, nullptr), DDERR_INVALIDPARAMS);

    IDirectDrawSurface7* first = primary();
    // The description is rebuilt because the checks above left a wrong dwSize in it, which would
    // be refused before the existing primary is noticed.
    d = emptyDesc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
    first->Release();
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK) << "the primary can be made again once released";
    s->Release();
}

TEST_F(Surfaces, SurfacesTakeTheDisplayFormat) {
    struct Case {
        int bpp;
        softdd::Layout layout;
        DWORD masks[3];
    };
    // The order of the rows matters, since a layout stays in force until another of the same depth
    // replaces it: the last row expects the masks set by the row before it. The 24-bit row keeps
    // its own masks whatever 16-bit layout is named.
    const Case cases[] = {
        {16, softdd::Layout::Rgb565, {0xF800, 0x07E0, 0x001F}},
        {16, softdd::Layout::Rgb555, {0x7C00, 0x03E0, 0x001F}},
        {16, softdd::Layout::Bgr565, {0x001F, 0x07E0, 0xF800}},
        {16, softdd::Layout::Rgb444, {0x0F00, 0x00F0, 0x000F}},
        {24, softdd::Layout::Rgb565, {0xFF0000, 0xFF00, 0xFF}},
        {32, softdd::Layout::Xrgb8888, {0xFF0000, 0xFF00, 0xFF}},
        {32, softdd::Layout::Xbgr8888, {0xFF, 0xFF00, 0xFF0000}},
        {32, softdd::Layout::Xrgb2101010, {0x3FF00000, 0xFFC00, 0x3FF}},
        // A layout of the other depth leaves this depth's layout as it was.
        {32, softdd::Layout::Rgb444, {0x3FF00000, 0xFFC00, 0x3FF}},
    };
    windowed();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " " + softdd::layoutInfo(c.layout).name);
        softdd::setLayout(c.layout);
        softdd::setDesktopMode(800, 600, c.bpp);
        // Both surfaces are made after the mode change so that they pick up the new format.
        // Releasing the primary in the loop is required, because only one may exist when the next
        // case creates its own.
        for (IDirectDrawSurface7* s : {offscreen(5, 5), primary()}) {
            DDSURFACEDESC2 d = emptyDesc();
            ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
            EXPECT_EQ(d.ddpfPixelFormat.dwFlags, DDPF_RGB);
            EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, static_cast<DWORD>(c.bpp));
            EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, c.masks[0]);
            EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, c.masks[1]);
            EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, c.masks[2]);
            // At least 16 bytes of padding are required: a 5-pixel row at 24 bits needs 15 bytes,
            // so its pitch must be 31 or more.
            EXPECT_GE(d.lPitch, static_cast<LONG>(d.dwWidth * static_cast<DWORD>(c.bpp) / 8) + 16);
            s->Release();
        }
    }
}

TEST_F(Surfaces, ScreenConvertsToRgbInEveryDepth) {
    windowed();
    struct Case {
        int bpp;
        softdd::Layout layout;
        DWORD pixel;
        uint8_t rgb[3];
    };
    // Narrow channels are widened to the full 0 to 255 range: in 0x0410 green is 32 of 63 and
    // becomes 130, blue is 16 of 31 and becomes 132. Bits outside the channels are ignored, such
    // as the leading F of 0xF4A0.
    const Case cases[] = {
        {16, softdd::Layout::Rgb565, 0xF800, {255, 0, 0}},
        {16, softdd::Layout::Rgb565, 0x0410, {0, 130, 132}},
        {16, softdd::Layout::Rgb555, 0x03E0, {0, 255, 0}},
        {16, softdd::Layout::Bgr565, 0xF800, {0, 0, 255}},
        {16, softdd::Layout::Rgb444, 0xF4A0, {0x44, 0xAA, 0}},
        {24, softdd::Layout::Rgb565, 0x123456, {0x12, 0x34, 0x56}},
        {32, softdd::Layout::Xrgb8888, 0xFF0000FF, {0, 0, 255}},
        {32, softdd::Layout::Xbgr8888, 0x00123456, {0x56, 0x34, 0x12}},
        // Ten-bit channels keep their top eight bits.
        {32, softdd::Layout::Xrgb2101010, 0xFFF003FC, {0xFF, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " " + softdd::layoutInfo(c.layout).name);
        softdd::setLayout(c.layout);
        softdd::setDesktopMode(640, 480, c.bpp);
        IDirectDrawSurface7* screen = primary();
        DDBLTFX fx = fillFx(c.pixel);
        RECT one = {7, 3, 8, 4};
        ASSERT_EQ(screen->Blt(&one, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        std::vector<uint8_t> rgb = softdd::toRgb8(softdd::readScreen());
        ASSERT_EQ(rgb.size(), static_cast<size_t>(640 * 480 * 3));
        // Three bytes per pixel put column 7 of row 3 at byte 5781. p[3] is then the red byte of
        // column 8, which the one-pixel fill must not reach.
        const uint8_t* p = &rgb[(3 * 640 + 7) * 3];
        EXPECT_EQ(p[0], c.rgb[0]);
        EXPECT_EQ(p[1], c.rgb[1]);
        EXPECT_EQ(p[2], c.rgb[2]);
        EXPECT_EQ(p[3], 0) << "the next pixel stays black";
        screen->Release();
    }
}

} // namespace
