// A display on the stand-in for the bitmap suites: the device brought up windowed on a desktop of
// the chosen depth, a memory manager of the test's own (every count starts at 0), and raw access
// to surface memory and to the fields of bitmaps; the device state is opened in deviceState.h.
#pragma once

#include "deviceState.h"
#include "gfxTestHost.h"
#include "bitmaps/gfxBitmapDD7Formats.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostImage.h"
#include "engine/gfxHostMemory.h"
#include "host/qoLogger.h"
#include "softddControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A bitmap's fields. A pointer to a protected member may be formed in a derived class and then
// applied to any bitmap.
struct BitmapFields : gfxBitmapDD7 {
    static IDirectDrawSurface7* surface(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_surface); }
    static IDirectDrawSurface7* target(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_target); }
    static int32_t width(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_width); }
    static int32_t height(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_height); }
    static int32_t targetWidth(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_targetWidth); }
    static int32_t targetHeight(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_targetHeight); }
    static const uint8_t* lockedBits(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_lockedBits); }
    static int32_t lockedPitch(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_lockedPitch); }
    static const uint8_t* alphaLayer(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_alphaLayer); }
    static std::string imageName(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_imageName); }
    static std::string alphaName(const gfxBitmapDD7* b) { return b->*(&BitmapFields::_alphaName); }
    static int32_t testedWidth(const gfxBitmapDD7* b) { return gfxHostTestedWidth(b); }
    static int32_t testedHeight(const gfxBitmapDD7* b) { return gfxHostTestedHeight(b); }
};

// The bitmap classes by name, for tables.
enum class BitmapClass { Bits16, Bits24, Bits32, Bits32Mmx };
const char* className(BitmapClass c);
int depthOf(BitmapClass c);
gfxBitmapDD7* newBitmap(BitmapClass c);

// Calls the blend operation through its slot; Count and beyond call nothing.
void blendThroughSlot(gfxBitmap* bitmap, gfxBlendOp op, int x, int y, int srcX, int srcY, int width,
                      int height, const uint8_t* tint, uint8_t alpha);

// Colour pixels as 0xRRGGBB, one per pixel, rows top to bottom.
std::unique_ptr<gfxHostImage> colourImage(int width, int height, const std::vector<uint32_t>& rgb);
std::unique_ptr<gfxHostImage> grayImage(int width, int height, const std::vector<uint8_t>& bytes,
                                        bool complement = false);

class BitmapFixture : public gfxTestBase {
protected:
    void TearDown() override;
    MemoryMgr* ownMemory() override { return &_memory; }

    // The device up in windowed mode on a desktop of `bpp` bits; the back buffer is
    // width x height.
    void bringUp(int bpp, softdd::Layout layout = softdd::Layout::Rgb565, int width = 16, int height = 12);
    // The surface chain released and built again, as a display switch does (desktop depth
    // unchanged unless given).
    void rebuild(int newDesktopBpp = 0);

    // A bitmap owned by the fixture (deleted in TearDown unless forget()).
    gfxBitmapDD7* make(BitmapClass c);
    // A blank bitmap of the size, owned by the fixture.
    gfxBitmapDD7* makeCreated(BitmapClass c, int width, int height, const char* name = "bitmap");
    void destroy(gfxBitmapDD7* bitmap);

    // Raw surface memory: pixel values as little-endian numbers of the surface's bytes per pixel.
    static int bytesPerPixel();
    static uint32_t readRaw(IDirectDrawSurface7* surface, int x, int y);
    static void writeRaw(IDirectDrawSurface7* surface, int x, int y, uint32_t value);
    static void fillRaw(IDirectDrawSurface7* surface, uint32_t value);
    // Every pixel of the surface, rows top to bottom.
    static std::vector<uint32_t> readAll(IDirectDrawSurface7* surface);
    static void writeAll(IDirectDrawSurface7* surface, const std::vector<uint32_t>& values);
    static int surfaceWidth(IDirectDrawSurface7* surface);
    static int surfaceHeight(IDirectDrawSurface7* surface);

    // The journal's surface calls (Lock, Unlock, BltFast, Restore) on the named surfaces, as
    // "Lock own 1,2,5,6" (the rectangle when one was given), "Unlock target", "BltFast target
    // 1,2,5,6 from own 3,4,7,8", "Restore target".
    static std::vector<std::string> surfaceCalls(const std::map<const void*, std::string>& names);
    // The captured log lines of one level.
    static std::vector<std::string> logLines(int level);

    gfxHostMemoryMgr _memory;
    HWND _window = nullptr;
    std::vector<gfxBitmapDD7*> _bitmaps;
};
