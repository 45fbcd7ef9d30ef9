// The drawing argument space: any display format (565, 555, 24, 32 bits with and without MMX), any
// bitmap and back-buffer size, a target that is the back buffer, another bitmap or the bitmap
// itself, an alpha layer or none, and any arguments of blit, the four blends, getPixel and
// setPixel. Memory errors are the sanitizers' to find; this target checks that every pixel
// outside the clipped destination rectangle stays as it was, and that a draw leaves its source
// alone.
#include "fuzzInput.h"
#include "engine/gfxHostFramework.h"

#include "bitmaps/gfxBitmapDD7.h"
#include "engine/gfxHost.h"
#include "engine/gfxHostCPU.h"
#include "engine/gfxHostImage.h"
#include "engine/gfxHostMemory.h"
#include "host/gfxRenderer.h"
#include "engine/gfxHostLog.h"
#include "renderer/gfxRendererDD7.h"
#include "softddControl.h"
#include "../support/deviceState.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The checks below are the harness's, not the code under test: kept out of the coverage that
// steers the fuzzer (their comparisons would only add noise), and cheap.
#define GFX_HARNESS __attribute__((no_sanitize("coverage")))

namespace {

struct Fields : gfxBitmapDD7 {
    static IDirectDrawSurface7* surface(const gfxBitmapDD7* b) { return b->*(&Fields::_surface); }
};

// The pixels of a surface, rows packed, read through a lock of the whole surface.
struct Pixels {
    int width = 0, height = 0, bytes = 0;
    std::vector<uint8_t> data;

    GFX_HARNESS static Pixels of(IDirectDrawSurface7* surface) {
        Pixels p;
        if (!surface) return p;
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK)
            fuzzFail("cannot lock a surface to read it");
        p.width = static_cast<int>(desc.dwWidth);
        p.height = static_cast<int>(desc.dwHeight);
        p.bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
        const size_t row = static_cast<size_t>(p.width) * p.bytes;
        p.data.resize(row * static_cast<size_t>(p.height));
        for (int y = 0; y < p.height; ++y)
            std::memcpy(p.data.data() + static_cast<size_t>(y) * row,
                        static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch,
                        row);
        surface->Unlock(nullptr);
        return p;
    }
};

struct Rect {
    int64_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive; empty when left >= right
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The destination rectangle a request may write: the requested one cut to the target.
Rect clippedDestination(int64_t x, int64_t y, int64_t width, int64_t height, int targetWidth,
                        int targetHeight) {
    Rect r;
    if (width < 1 || height < 1) return r;
    r.left = std::max<int64_t>(x, 0);
    r.top = std::max<int64_t>(y, 0);
    r.right = std::min<int64_t>(x + width, targetWidth);
    r.bottom = std::min<int64_t>(y + height, targetHeight);
    if (r.right < r.left) r.right = r.left;
    return r;
}

// Compares whole runs of a row (left of, right of, or across the allowed rectangle) and looks for
// the pixel only when a run differs.
GFX_HARNESS void expectOnlyInside(const Pixels& before, const Pixels& after, const Rect& allowed,
                                  const char* what) {
    if (before.width != after.width || before.height != after.height || before.bytes != after.bytes)
        fuzzFail(std::string(what) + ": the surface changed its shape");
    const size_t row = static_cast<size_t>(before.width) * before.bytes;
    for (int y = 0; y < before.height; ++y) {
        const bool crossed = y >= allowed.top && y < allowed.bottom && allowed.left < allowed.right;
        const int64_t runs[2][2] = {
            {0, crossed ? std::min<int64_t>(allowed.left, before.width) : before.width},
            {crossed ? std::min<int64_t>(allowed.right, before.width) : before.width, before.width}};
        for (const auto& run : runs) {
            if (run[0] >= run[1]) continue;
            const size_t from = static_cast<size_t>(y) * row + static_cast<size_t>(run[0]) * before.bytes;
            const size_t length = static_cast<size_t>(run[1] - run[0]) * before.bytes;
            if (std::memcmp(&before.data[from], &after.data[from], length) == 0) continue;
            for (int64_t x = run[0]; x < run[1]; ++x) {
                const size_t at = static_cast<size_t>(y) * row + static_cast<size_t>(x) * before.bytes;
                if (std::memcmp(&before.data[at], &after.data[at], before.bytes) != 0)
                    fuzzFail(std::string(what) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") outside the clipped destination changed");
            }
        }
    }
}

GFX_HARNESS std::vector<uint8_t> pattern(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t v = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        v = v * 1103515245u + 12345u;
        b = static_cast<uint8_t>(v >> 24);
    }
    return bytes;
}

const CPUInfo_s kDetected = gfxDetectCPU();
constexpr int kWindowWidth = 40, kWindowHeight = 30;
// Every channel layout the display offers, and the 24-bit display after them.
constexpr int kFormats = static_cast<int>(softdd::Layout::Count) + 1;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gfxHostLog::setTerminal(nullptr, false);
    writeSeedsIfAsked([](const std::string& dir) {
        // Per format and target: a 20 x 10 bitmap with its layer, a 30 x 30 other bitmap (the back
        // buffer is 40 x 30), then one of each operation straddling the target's top-left corner.
        for (int format = 0; format < kFormats; ++format)
            for (int target = 0; target < 3; ++target) {
                std::string seed = {
                    static_cast<char>(format), static_cast<char>(format & 1), 19, 9, 1, 1, 0, 2, 29, 29,
                    static_cast<char>(target)};
                for (int op = 0; op < 7; ++op) {
                    seed += std::string{static_cast<char>(op),  0,  -5, 0, -3, 0, 1, 0, 2, 0, 12, 0, 8,
                                        static_cast<char>(200), 10, 20, 30};
                    if (op >= 5) seed += static_cast<char>(1); // pixel access between lock and unlock
                }
                writeFile(dir + "/f" + std::to_string(format) + "t" + std::to_string(target), seed);
            }
    });
    return 0;
}

namespace {

// A started renderer, kept from one input to the next while the input asks for the same display
// and window: start-up and shutdown cost many times what the drawing does. Its shutdown, when the
// next input asks for another display, checks that start-up and shutdown leave nothing behind;
// every input checks that its bitmaps leave nothing behind.
struct Session {
    int format = -1;
    int windowWidth = 0, windowHeight = 0;
    gfxSubsystem* subsystem = nullptr;
    uint64_t blocksBefore = 0;  // outstanding before start-up
    uint64_t blocksStarted = 0; // outstanding once started
    int surfacesStarted = 0;
};
Session session;

void endSession() {
    if (!session.subsystem) return;
    session.subsystem->_renderer->shutdown();
    gfxHostDeleteSubsystem(session.subsystem);
    session.subsystem = nullptr;
    gfxHost::reset();
    const softdd::LiveCounts live = softdd::liveObjects();
    if (live.directDraw || live.surfaces || live.clippers) fuzzFail("display objects alive after shutdown");
    if (gfxHostMemory()->outstandingBlocks() != session.blocksBefore)
        fuzzFail("memory blocks outstanding after shutdown");
}

gfxRenderer* startSession(int format, int windowWidth, int windowHeight) {
    if (session.subsystem && session.format == format && session.windowWidth == windowWidth &&
        session.windowHeight == windowHeight)
        return session.subsystem->_renderer;
    endSession();
    // The stand-in is reset once: a reset makes its display anew, which costs more than the rest of
    // a start-up. Shutdown has left no object alive, and the mode below replaces the display's.
    static const bool once = (softdd::reset(), softdd::setJournalEnabled(false), true);
    (void)once;
    session = Session{format, windowWidth, windowHeight, nullptr, gfxHostMemory()->outstandingBlocks(), 0, 0};
    const softdd::Layout layout = static_cast<softdd::Layout>(format);
    if (layout != softdd::Layout::Count) softdd::setLayout(layout);
    softdd::setDesktopMode(800, 600, layout == softdd::Layout::Count ? 24 : softdd::layoutInfo(layout).bpp);
    HWND window = gfxHost::createWindow(0, 0, windowWidth, windowHeight);
    static gfxHostPreferences preferences("Graphics",
                                          "/nonexistent/gfxfuzz/settings.ini"); // every setting its default
    session.subsystem = CreateGfxSubsystem();
    if (!session.subsystem) fuzzFail("no subsystem");
    gfxRenderer* renderer = session.subsystem->_renderer;
    if (renderer->initialize(&preferences, window) != 1) fuzzFail("windowed start-up failed");
    session.blocksStarted = gfxHostMemory()->outstandingBlocks();
    session.surfacesStarted = softdd::liveObjects().surfaces;
    return renderer;
}

// Read when bitmaps are created: no restart needed.
void useMmx(bool mmx) {
    g_CPUInfo = kDetected;
    if (mmx)
        g_CPUInfo.features |= kCPUFeatureMMX;
    else
        g_CPUInfo.features &= ~kCPUFeatureMMX;
}

// The input's two bitmaps: one loaded from patterned pixels with an alpha layer or none, which
// every operation draws from, and an empty other one that can be its target.
struct Bitmaps {
    gfxBitmapDD7* bitmap = nullptr;
    gfxBitmapDD7* other = nullptr;
    gfxHostImage image, alphaImage;
    int width = 0, height = 0; // the loaded bitmap's
};

void createBitmaps(FuzzInput& in, gfxRenderer* renderer, Bitmaps& b) {
    b.bitmap = dynamic_cast<gfxBitmapDD7*>(renderer->createBitmap());
    b.other = dynamic_cast<gfxBitmapDD7*>(renderer->createBitmap());
    if (!b.bitmap || !b.other) fuzzFail("no bitmap");
    const int width = in.size(48), height = in.size(48);
    b.width = width;
    b.height = height;
    b.image.setPixels(pattern(static_cast<size_t>(width) * height * 4, in.byte()).data(),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 4);
    const bool layered = in.flag();
    b.alphaImage._complement = in.flag();
    b.alphaImage.setPixels(pattern(static_cast<size_t>(width) * height, in.byte()).data(),
                           static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1);
    if (b.bitmap->load(&b.image, layered ? &b.alphaImage : nullptr, "bitmap", layered ? "layer" : nullptr) !=
        1)
        fuzzFail("load failed");
    b.other->create("other", in.size(64), in.size(64));
}

// Points the bitmap's drawing at the back buffer, the other bitmap or itself; the surface it then
// draws on.
IDirectDrawSurface7* chooseTarget(FuzzInput& in, const Bitmaps& b) {
    switch (in.byte() % 3) {
    case 0:
        b.bitmap->setTarget(nullptr);
        return Device::_backbuffer;
    case 1:
        b.bitmap->setTarget(b.other);
        return Fields::surface(b.other);
    default:
        b.bitmap->setTarget(b.bitmap);
        return Fields::surface(b.bitmap);
    }
}

// One operation's arguments, in the order the input gives them. Kinds 0 to 4 are the draws of
// kDrawNames, 5 getPixel and 6 setPixel.
struct Operation {
    int kind = 0;
    int32_t x = 0, y = 0, srcX = 0, srcY = 0, w = 0, h = 0;
    uint8_t alpha = 0;
    uint8_t tint[3] = {0, 0, 0};
};
constexpr int kOperationKinds = 7;
const char* const kDrawNames[] = {"blit", "blitAlpha", "blitAlphaLayer", "blitTinted",
                                  "blitTintedAlphaLayer"};

Operation readOperation(FuzzInput& in) {
    Operation op;
    op.kind = in.byte() % kOperationKinds;
    op.x = in.coordinate();
    op.y = in.coordinate();
    op.srcX = in.coordinate();
    op.srcY = in.coordinate();
    op.w = in.coordinate();
    op.h = in.coordinate();
    op.alpha = in.byte();
    for (uint8_t& channel : op.tint)
        channel = in.byte();
    return op;
}

// Pixel access on the bitmap itself, locked or not: a write may touch the one pixel, if it lies
// inside and the bitmap is locked.
void checkPixelAccess(FuzzInput& in, const Bitmaps& b, const Operation& op) {
    IDirectDrawSurface7* own = Fields::surface(b.bitmap);
    const Pixels before = Pixels::of(own);
    const bool locked = in.flag();
    if (locked) b.bitmap->lock(nullptr);
    uint8_t rgb[3] = {op.tint[0], op.tint[1], op.tint[2]};
    if (op.kind == 5)
        b.bitmap->getPixel(op.x, op.y, rgb);
    else
        b.bitmap->setPixel(op.x, op.y, rgb);
    if (locked) b.bitmap->unlock();
    Rect pixel;
    if (op.kind == 6 && locked) pixel = clippedDestination(op.x, op.y, 1, 1, b.width, b.height);
    expectOnlyInside(before, Pixels::of(own), pixel, op.kind == 5 ? "getPixel" : "setPixel");
}

// A draw changes nothing of its target outside the clipped destination, and nothing of its source
// when that is another surface.
void checkDraw(const Bitmaps& b, IDirectDrawSurface7* target, const Operation& op) {
    IDirectDrawSurface7* own = Fields::surface(b.bitmap);
    const Pixels targetBefore = Pixels::of(target);
    const Pixels sourceBefore = target == own ? Pixels() : Pixels::of(own);
    switch (op.kind) {
    case 0:
        b.bitmap->blit(op.x, op.y, op.srcX, op.srcY, op.w, op.h);
        break;
    case 1:
        b.bitmap->blitAlpha(op.x, op.y, op.srcX, op.srcY, op.w, op.h, op.alpha);
        break;
    case 2:
        b.bitmap->blitAlphaLayer(op.x, op.y, op.srcX, op.srcY, op.w, op.h, op.alpha);
        break;
    case 3:
        b.bitmap->blitTinted(op.x, op.y, op.srcX, op.srcY, op.w, op.h, op.tint, op.alpha);
        break;
    default:
        b.bitmap->blitTintedAlphaLayer(op.x, op.y, op.srcX, op.srcY, op.w, op.h, op.tint, op.alpha);
        break;
    }
    expectOnlyInside(targetBefore, Pixels::of(target),
                     clippedDestination(op.x, op.y, op.w, op.h, targetBefore.width, targetBefore.height),
                     kDrawNames[op.kind]);
    if (target != own) expectOnlyInside(sourceBefore, Pixels::of(own), Rect(), "the source of a draw");
}

// Deletes the bitmaps and checks that they took their surfaces and memory with them.
void deleteBitmaps(Bitmaps& b) {
    b.image.clear();
    b.alphaImage.clear();
    delete b.bitmap;
    delete b.other;
    b.bitmap = b.other = nullptr;
    if (softdd::liveObjects().surfaces != session.surfacesStarted)
        fuzzFail("bitmap surfaces alive after delete");
    if (gfxHostMemory()->outstandingBlocks() != session.blocksStarted)
        fuzzFail("memory blocks outstanding after the bitmaps were deleted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int format = in.byte() % kFormats;
    const bool mmx = !in.flag();
    // The back buffer keeps one size (the window's), so that the renderer is started again only for
    // another display format; targets of every size come from the other bitmap.
    gfxRenderer* renderer = startSession(format, kWindowWidth, kWindowHeight);
    useMmx(mmx);

    Bitmaps bitmaps;
    createBitmaps(in, renderer, bitmaps);
    IDirectDrawSurface7* target = chooseTarget(in, bitmaps);
    for (int op = 0; op < 12 && !in.done(); ++op) {
        const Operation operation = readOperation(in);
        if (operation.kind >= 5)
            checkPixelAccess(in, bitmaps, operation);
        else
            checkDraw(bitmaps, target, operation);
    }
    deleteBitmaps(bitmaps);
    g_CPUInfo = kDetected;
    return 0;
}
