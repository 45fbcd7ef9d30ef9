/*
 * Puts a windowed DirectDraw 7 device on top of softdd, hands tests bitmaps that live on it, and
 * reads or writes their surfaces pixel by pixel. A test calls bringUp first, then make or
 * makeCreated, and TearDown releases everything in the opposite order. The raw helpers lock the
 * whole surface, work out addresses from the returned description and unlock again, so they too
 * leave Lock and Unlock entries in the softdd journal. Tests therefore clear the journal after
 * preparing pixels, and read surfaceCalls before looking at pixels again.
 */
#include "bitmapFixture.h"
#include "engine/gfxHostImage.h"
#include "engine/gfxHostLog.h"

#include "host/CPUInfo.h"
#include "testPixels.h"

#include <algorithm>
#include <cstring>

namespace {

// The size field has to be set before the call, as DirectDraw uses it to tell structure versions
// apart. A null rectangle locks the entire surface, so lpSurface is the address of pixel 0,0. The
// caller must follow with Unlock(nullptr), or later locks of the surface fail.
DDSURFACEDESC2 lockWhole(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    return desc;
}

DDSURFACEDESC2 describe(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc;
}

// Rows are lPitch bytes apart, which may be more than width times bytes. With a pitch of 32 and 2
// bytes per pixel, pixel 2,1 lies at offset 32 + 4 = 36. Coordinates are not checked against the
// surface.
uint8_t* pixelAt(const DDSURFACEDESC2& desc, int x, int y, int bytes) {
    return static_cast<uint8_t*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch + x * bytes;
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace

const char* className(BitmapClass c) {
    switch (c) {
    case BitmapClass::Bits16:
        return "gfxBitmapDD7_16";
    case BitmapClass::Bits24:
        return "gfxBitmapDD7_24";
    case BitmapClass::Bits32:
        return "gfxBitmapDD7_32";
    case BitmapClass::Bits32Mmx:
        return "gfxBitmapDD7_32MMX";
    }
    return "?";
}

// The depth each class binds its blends at, as the class itself states it.
int depthOf(BitmapClass c) {
    switch (c) {
    case BitmapClass::Bits16:
        return gfxBitmapDD7_16::kBitsPerPixel;
    case BitmapClass::Bits24:
        return gfxBitmapDD7_24::kBitsPerPixel;
    case BitmapClass::Bits32:
        return gfxBitmapDD7_32::kBitsPerPixel;
    case BitmapClass::Bits32Mmx:
        return gfxBitmapDD7_32MMX::kBitsPerPixel;
    }
    return 0;
}

// The caller owns the result, which has no surface until create is called on it.
gfxBitmapDD7* newBitmap(BitmapClass c) {
    switch (c) {
    case BitmapClass::Bits16:
        return new gfxBitmapDD7_16;
    case BitmapClass::Bits24:
        return new gfxBitmapDD7_24;
    case BitmapClass::Bits32:
        return new gfxBitmapDD7_32;
    case BitmapClass::Bits32Mmx:
        return new gfxBitmapDD7_32MMX;
    }
    return nullptr;
}

// Each 0xRRGGBB value becomes four bytes, so 0xF08010 is stored as F0 80 10 FF, opaque. Only a
// pointer and the size reach setPixels, so rgb must hold width times height values.
std::unique_ptr<gfxHostImage> colourImage(int width, int height, const std::vector<uint32_t>& rgb) {
    std::vector<uint8_t> pixels;
    for (uint32_t v : rgb) {
        pixels.push_back(static_cast<uint8_t>(v >> 16));
        pixels.push_back(static_cast<uint8_t>(v >> 8));
        pixels.push_back(static_cast<uint8_t>(v));
        pixels.push_back(255);
    }
    auto image = std::make_unique<gfxHostImage>();
    EXPECT_TRUE(
        image->setPixels(pixels.data(), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 4));
    return image;
}

std::unique_ptr<gfxHostImage> grayImage(int width, int height, const std::vector<uint8_t>& bytes,
                                        bool complement) {
    auto image = std::make_unique<gfxHostImage>();
    EXPECT_TRUE(
        image->setPixels(bytes.data(), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1));
    // The gray bytes stay as given; complement only sets the image's flag.
    image->_complement = complement ? 1 : 0;
    return image;
}

void BitmapFixture::TearDown() {
    // Bitmaps are deleted while the device that made their surfaces still exists; the device goes
    // next and the base fixture last.
    for (gfxBitmapDD7* bitmap : _bitmaps)
        delete bitmap;
    _bitmaps.clear();
    gfxDirectDraw7::s_terminate();
    gfxTestBase::TearDown();
}

// The layout and desktop mode must be in place before the device is created, since it takes its
// depth from the desktop. A failed ASSERT leaves only this method, not the calling test.
void BitmapFixture::bringUp(int bpp, softdd::Layout layout, int width, int height) {
    softdd::setLayout(layout);
    softdd::setDesktopMode(1024, 768, bpp);
    _window = softdd::createWindow(10, 10, width, height);
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    ASSERT_TRUE(gfxDirectDraw7::s_createDirectDraw7(0));
    ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(_window, false));
    ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(_window, 1));
    ASSERT_EQ(Device::_bitsPerPixel, bpp);
    // Start-up calls and messages are dropped, so a test sees only what it causes itself.
    softdd::clearJournal();
    gfxHostLog::clearCapture();
}

// The desktop depth changes between releasing the old surfaces and building the new ones. Window,
// DirectDraw object and the fixture's bitmaps are kept; 0 leaves the depth alone.
void BitmapFixture::rebuild(int newDesktopBpp) {
    ASSERT_TRUE(gfxDirectDraw7::s_fullscreenShutdown());
    if (newDesktopBpp) softdd::setDesktopMode(1024, 768, newDesktopBpp);
    ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(_window, false));
    ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(_window, 1));
    softdd::clearJournal();
    gfxHostLog::clearCapture();
}

gfxBitmapDD7* BitmapFixture::make(BitmapClass c) {
    gfxBitmapDD7* bitmap = newBitmap(c);
    EXPECT_NE(bitmap, nullptr);
    if (bitmap) _bitmaps.push_back(bitmap);
    return bitmap;
}

gfxBitmapDD7* BitmapFixture::makeCreated(BitmapClass c, int width, int height, const char* name) {
    gfxBitmapDD7* bitmap = make(c);
    // A failed create is recorded, but the bitmap is still returned and still owned by the
    // fixture.
    EXPECT_EQ(bitmap->create(name, width, height), 1);
    return bitmap;
}

void BitmapFixture::destroy(gfxBitmapDD7* bitmap) {
    // Taking the pointer off the list first keeps TearDown from deleting the bitmap a second time.
    _bitmaps.erase(std::remove(_bitmaps.begin(), _bitmaps.end(), bitmap), _bitmaps.end());
    delete bitmap;
}

// This is the depth of the device, whereas the raw helpers below use the depth each locked surface
// reports.
int BitmapFixture::bytesPerPixel() {
    return Device::_bitsPerPixel / 8;
}

uint32_t BitmapFixture::readRaw(IDirectDrawSurface7* surface, int x, int y) {
    const DDSURFACEDESC2 desc = lockWhole(surface);
    const int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    const uint32_t value = loadPixel(pixelAt(desc, x, y, bytes), bytes);
    surface->Unlock(nullptr);
    return value;
}

void BitmapFixture::writeRaw(IDirectDrawSurface7* surface, int x, int y, uint32_t value) {
    const DDSURFACEDESC2 desc = lockWhole(surface);
    const int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    storePixel(pixelAt(desc, x, y, bytes), bytes, value);
    surface->Unlock(nullptr);
}

void BitmapFixture::fillRaw(IDirectDrawSurface7* surface, uint32_t value) {
    writeAll(surface, std::vector<uint32_t>(
                          static_cast<size_t>(surfaceWidth(surface) * surfaceHeight(surface)), value));
}

std::vector<uint32_t> BitmapFixture::readAll(IDirectDrawSurface7* surface) {
    const DDSURFACEDESC2 desc = lockWhole(surface);
    const int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    std::vector<uint32_t> values;
    for (int y = 0; y < static_cast<int>(desc.dwHeight); ++y)
        for (int x = 0; x < static_cast<int>(desc.dwWidth); ++x)
            values.push_back(loadPixel(pixelAt(desc, x, y, bytes), bytes));
    surface->Unlock(nullptr);
    return values;
}

// Values are used row by row, value y * width + x going to pixel x,y. When there are too few, the
// remaining pixels keep their contents; surplus values are ignored.
void BitmapFixture::writeAll(IDirectDrawSurface7* surface, const std::vector<uint32_t>& values) {
    const DDSURFACEDESC2 desc = lockWhole(surface);
    const int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    size_t i = 0;
    for (int y = 0; y < static_cast<int>(desc.dwHeight); ++y)
        for (int x = 0; x < static_cast<int>(desc.dwWidth) && i < values.size(); ++x)
            storePixel(pixelAt(desc, x, y, bytes), bytes, values[i++]);
    surface->Unlock(nullptr);
}

int BitmapFixture::surfaceWidth(IDirectDrawSurface7* surface) {
    return static_cast<int>(describe(surface).dwWidth);
}

int BitmapFixture::surfaceHeight(IDirectDrawSurface7* surface) {
    return static_cast<int>(describe(surface).dwHeight);
}

// Calls on surfaces missing from names are left out, but a BltFast from an unnamed source stays in
// the list as "from ?". Refused calls are listed like successful ones, so the list shows attempts,
// not successes.
std::vector<std::string> BitmapFixture::surfaceCalls(const std::map<const void*, std::string>& names) {
    std::vector<std::string> calls;
    for (const softdd::JournalEntry& e : softdd::journal()) {
        if (e.method != softdd::Method::Lock && e.method != softdd::Method::Unlock &&
            e.method != softdd::Method::BltFast && e.method != softdd::Method::Restore)
            continue;
        const auto on = names.find(e.object);
        if (on == names.end()) continue;
        std::string call = std::string(softdd::methodName(e.method)) + " " + on->second;
        if (e.hasRect[0]) call += " " + rectText(e.rect[0]);
        if (e.method == softdd::Method::BltFast) {
            const auto from = names.find(e.other);
            call += " from " + (from == names.end() ? std::string("?") : from->second);
            if (e.hasRect[1]) call += " " + rectText(e.rect[1]);
        }
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::string> BitmapFixture::logLines(int level) {
    std::vector<std::string> lines;
    for (const gfxHostLog::Entry& entry : gfxHostLog::captured())
        if (entry.level == level) lines.push_back(entry.text);
    return lines;
}

// The tint is passed on only by the two tinted operations, so the others may be given anything
// there, null included.
void blendThroughSlot(gfxBitmap* bitmap, gfxBlendOp op, int x, int y, int srcX, int srcY, int width,
                      int height, const uint8_t* tint, uint8_t alpha) {
    switch (op) {
    case gfxBlendOp::Alpha:
        bitmap->blitAlpha(x, y, srcX, srcY, width, height, alpha);
        break;
    case gfxBlendOp::AlphaLayer:
        bitmap->blitAlphaLayer(x, y, srcX, srcY, width, height, alpha);
        break;
    case gfxBlendOp::Tinted:
        bitmap->blitTinted(x, y, srcX, srcY, width, height, tint, alpha);
        break;
    case gfxBlendOp::TintedAlphaLayer:
        bitmap->blitTintedAlphaLayer(x, y, srcX, srcY, width, height, tint, alpha);
        break;
    default:
        break;
    }
}
