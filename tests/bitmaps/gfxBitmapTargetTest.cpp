// No bitmap draws on a released surface: targets across rebuilds of the surface chain, across the
// deletion of the bitmap drawn on, and bitmaps that outlived a change of depth. Meant to run under
// AddressSanitizer as well, which turns any use of a freed surface into a failure.
#include "../engine/engineFakes.h"
#include "engine/gfxHostLog.h"
#include "bitmapFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const uint8_t kWhite[3] = {255, 255, 255};

// Every way a bitmap draws, once, at the top-left corner of its target; the opaque copy last, so
// that the target then holds the bitmap's pixels.
void drawEveryWay(gfxBitmapDD7* bitmap, int width, int height) {
    bitmap->blitAlpha(0, 0, 0, 0, width, height, 255);
    bitmap->blitAlphaLayer(0, 0, 0, 0, width, height, 255);
    bitmap->blitTinted(0, 0, 0, 0, width, height, kWhite, 255);
    bitmap->blitTintedAlphaLayer(0, 0, 0, 0, width, height, kWhite, 255);
    bitmap->blit(0, 0, 0, 0, width, height);
}

class Targets : public BitmapFixture {
protected:
    gfxBitmapDD7* sprite(int width, int height, uint32_t raw) {
        gfxBitmapDD7* bitmap = makeCreated(BitmapClass::Bits32, width, height, "sprite");
        fillRaw(BitmapFields::surface(bitmap), raw);
        bitmap->attachAlpha(
            grayImage(width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)).get());
        return bitmap;
    }
};

TEST_F(Targets, BackBufferTargetFollowsTheRebuiltBackBuffer) {
    bringUp(32, softdd::Layout::Rgb565, 16, 12);
    gfxBitmapDD7* bitmap = sprite(4, 4, 0xFF8040);
    IDirectDrawSurface7* old = Device::_backbuffer;
    ASSERT_EQ(BitmapFields::target(bitmap), old);

    ASSERT_TRUE(softdd::resizeWindow(_window, 6, 5));
    rebuild();
    IDirectDrawSurface7* fresh = Device::_backbuffer;
    ASSERT_NE(fresh, nullptr);
    fillRaw(fresh, 0);
    softdd::clearJournal();

    bitmap->blit(4, 3, 0, 0, 4, 4);
    EXPECT_EQ(BitmapFields::target(bitmap), fresh);
    EXPECT_EQ(BitmapFields::targetWidth(bitmap), 6);
    EXPECT_EQ(BitmapFields::targetHeight(bitmap), 5);
    EXPECT_THAT(surfaceCalls({{fresh, "back buffer"}, {BitmapFields::surface(bitmap), "own"}}),
                ElementsAre("BltFast back buffer 4,3,6,5 from own 0,0,2,2"));
    EXPECT_EQ(readRaw(fresh, 5, 4), 0xFF8040u);

    fillRaw(fresh, 0);
    bitmap->blitAlpha(-2, -2, 0, 0, 4, 4, 128);
    EXPECT_EQ(readRaw(fresh, 1, 1), 0x7F4020u);
    EXPECT_EQ(readRaw(fresh, 2, 2), 0u);
    EXPECT_THAT(logLines(2), IsEmpty());
}

TEST_F(Targets, NothingIsDrawnWhileThereIsNoBackBuffer) {
    bringUp(32);
    gfxBitmapDD7* bitmap = sprite(4, 4, 0xFFFFFF);
    ASSERT_TRUE(gfxDirectDraw7::s_fullscreenShutdown());
    ASSERT_EQ(Device::_backbuffer, nullptr);
    softdd::clearJournal();

    drawEveryWay(bitmap, 4, 4);
    EXPECT_EQ(softdd::countCalls(softdd::Method::Lock), 0u);
    EXPECT_EQ(softdd::countCalls(softdd::Method::BltFast), 0u);
    EXPECT_THAT(logLines(2), IsEmpty());

    rebuild();
    fillRaw(Device::_backbuffer, 0);
    bitmap->blit(0, 0, 0, 0, 4, 4);
    EXPECT_EQ(readRaw(Device::_backbuffer, 3, 3), 0xFFFFFFu);
}

TEST_F(Targets, BitmapTargetOutlivesTheBitmapThatOwnedIt) {
    bringUp(32);
    gfxBitmapDD7* painter = sprite(4, 4, 0x204060);
    gfxBitmapDD7* canvas = makeCreated(BitmapClass::Bits32, 8, 8, "canvas");
    IDirectDrawSurface7* canvasSurface = BitmapFields::surface(canvas);
    const int surfaces = softdd::liveObjects().surfaces;

    painter->setTarget(canvas);
    EXPECT_EQ(softdd::refCount(canvasSurface), 2u);
    destroy(canvas);
    EXPECT_EQ(softdd::refCount(canvasSurface), 1u) << "the painter's own reference keeps it";

    drawEveryWay(painter, 4, 4);
    rebuild();
    drawEveryWay(painter, 4, 4);
    EXPECT_EQ(readRaw(canvasSurface, 3, 3), 0x204060u);
    EXPECT_THAT(logLines(2), IsEmpty());

    painter->setTarget(nullptr);
    EXPECT_EQ(softdd::liveObjects().surfaces, surfaces - 1) << "released with the last reference";
}

// A target whose description could not be read has no size, so the drawing of that moment is
// clipped away; the next drawing reads the description again and lands, for either kind of target.
TEST_F(Targets, ATargetWhoseDescriptionWasRefusedIsReadAgainAtTheNextDrawing) {
    bringUp(32);
    gfxBitmapDD7* painter = sprite(4, 4, 0x204060);
    gfxBitmapDD7* canvas = makeCreated(BitmapClass::Bits32, 8, 8, "canvas");
    for (gfxBitmapDD7* onto : {canvas, static_cast<gfxBitmapDD7*>(nullptr)}) {
        SCOPED_TRACE(onto ? "bitmap" : "back buffer");
        IDirectDrawSurface7* surface = onto ? BitmapFields::surface(onto) : Device::_backbuffer;
        fillRaw(surface, 0);
        softdd::scriptResult(softdd::Method::GetSurfaceDesc, DDERR_GENERIC, 1, surface);
        painter->setTarget(onto);
        EXPECT_EQ(BitmapFields::targetWidth(painter), 0);
        EXPECT_EQ(readRaw(surface, 3, 3), 0u);
        drawEveryWay(painter, 4, 4);
        EXPECT_GT(BitmapFields::targetWidth(painter), 0);
        EXPECT_EQ(readRaw(surface, 3, 3), 0x204060u);
    }
    EXPECT_THAT(logLines(2), IsEmpty());
}

TEST_F(Targets, EachTargetReferenceIsReleasedOnceByRetargetOrDestruction) {
    bringUp(32);
    gfxBitmapDD7* painter = sprite(2, 2, 0);
    gfxBitmapDD7* first = makeCreated(BitmapClass::Bits32, 4, 4, "first");
    gfxBitmapDD7* second = makeCreated(BitmapClass::Bits32, 4, 4, "second");
    IDirectDrawSurface7* a = BitmapFields::surface(first);
    IDirectDrawSurface7* b = BitmapFields::surface(second);

    painter->setTarget(first);
    painter->setTarget(first);
    EXPECT_EQ(softdd::refCount(a), 2u);
    painter->setTarget(second);
    EXPECT_EQ(softdd::refCount(a), 1u);
    EXPECT_EQ(softdd::refCount(b), 2u);

    painter->unload();
    EXPECT_EQ(BitmapFields::target(painter), nullptr) << "unload lets the bitmap's target go";
    EXPECT_EQ(softdd::refCount(b), 1u);

    painter->setTarget(second);
    EXPECT_EQ(softdd::refCount(b), 2u);
    painter->setTarget(painter); // no surface: no target
    EXPECT_EQ(BitmapFields::target(painter), nullptr);
    EXPECT_EQ(softdd::refCount(b), 1u);

    ASSERT_EQ(painter->create("again", 2, 2), 1);
    painter->setTarget(second);
    destroy(painter);
    EXPECT_EQ(softdd::refCount(b), 1u);
}

// Only the plug-in's own live bitmaps are drawn on: a host's own bitmap, or the address of one of
// ours that was deleted, gives no target, and neither is read.
TEST_F(Targets, OnlyTheLivePluginBitmapsAreTargets) {
    bringUp(32);
    gfxBitmapDD7* painter = sprite(2, 2, 0x102030);
    FakeBitmap hostBitmap(32);
    painter->setTarget(&hostBitmap);
    EXPECT_EQ(BitmapFields::target(painter), nullptr);

    gfxBitmapDD7* older = makeCreated(BitmapClass::Bits32, 4, 4, "older");
    gfxBitmapDD7* canvas = makeCreated(BitmapClass::Bits32, 4, 4, "canvas");
    gfxBitmapDD7* newer = makeCreated(BitmapClass::Bits32, 4, 4, "newer");
    for (gfxBitmapDD7* bitmap : {older, canvas, newer}) {
        painter->setTarget(bitmap);
        EXPECT_EQ(BitmapFields::target(painter), BitmapFields::surface(bitmap));
    }
    painter->setTarget(nullptr);
    gfxBitmap* gone = canvas;
    destroy(canvas);
    painter->setTarget(gone);
    EXPECT_EQ(BitmapFields::target(painter), nullptr);
    // The bitmaps on either side of the deleted one are still found.
    painter->setTarget(older);
    EXPECT_EQ(BitmapFields::target(painter), BitmapFields::surface(older));
    painter->setTarget(newer);
    EXPECT_EQ(BitmapFields::target(painter), BitmapFields::surface(newer));
}

// The host unloads every bitmap before a teardown (resetBitmaps) and may delete them only later:
// a bitmap drawn on must not outlive that in the surface of the bitmap that drew on it.
TEST_F(Targets, UnloadingBothEndsOfATargetFreesBothSurfaces) {
    bringUp(32);
    const int surfaces = softdd::liveObjects().surfaces;
    gfxBitmapDD7* painter = sprite(4, 4, 0x204060);
    gfxBitmapDD7* canvas = makeCreated(BitmapClass::Bits32, 8, 8, "canvas");
    painter->setTarget(canvas);
    painter->unload();
    canvas->unload();
    EXPECT_EQ(softdd::liveObjects().surfaces, surfaces);

    // Neither bitmap keeps a reference on the device, so its teardown releases it at the first try.
    gfxHostLog::clearCapture();
    ASSERT_TRUE(gfxDirectDraw7::s_terminate());
    for (const std::string& line : logLines(0))
        EXPECT_EQ(line.find("Ref:"), std::string::npos) << line;
    EXPECT_EQ(softdd::liveObjects().directDraw, 0);
}

TEST_F(Targets, ABitmapThatOutlivedADepthChangeNeitherDrawsNorTouchesPixels) {
    bringUp(16);
    gfxBitmapDD7* stale16 = makeCreated(BitmapClass::Bits16, 4, 4, "stale16");
    stale16->attachAlpha(grayImage(4, 4, std::vector<uint8_t>(16, 0)).get());
    gfxBitmapDD7* class32 = make(BitmapClass::Bits32);

    rebuild(32);
    ASSERT_EQ(Device::_bitsPerPixel, 32);
    softdd::clearJournal();
    drawEveryWay(stale16, 4, 4);
    EXPECT_EQ(softdd::countCalls(softdd::Method::Lock), 0u) << "a 16-bit surface onto a 32-bit back buffer";

    rebuild(16);
    ASSERT_EQ(class32->create("class32", 3, 3), 1); // a 16-bit surface in a 32-bit class
    IDirectDrawSurface7* surface = BitmapFields::surface(class32);
    fillRaw(surface, 0x1234);
    const std::vector<uint32_t> before = readAll(surface);
    class32->lock(nullptr);
    uint8_t rgb[3] = {7, 8, 9};
    class32->getPixel(2, 2, rgb);
    class32->setPixel(2, 2, kWhite);
    class32->unlock();
    EXPECT_THAT(rgb, ElementsAre(7, 8, 9));
    EXPECT_EQ(readAll(surface), before);
}

} // namespace
