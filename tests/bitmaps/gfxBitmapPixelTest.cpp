// Pixel access per format, and createBitmap's choice of class.
#include "bitmapFixture.h"
#include "engine/gfxHostLog.h"

#include "engine/gfxHostCPU.h"
#include "renderer/gfxRendererDD7.h"

#include <gmock/gmock.h>

#include <typeinfo>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Drives getPixel and setPixel from a table of raw pixel values, then createBitmap through a
// renderer. The surfaces are filled and read back with raw helpers, so expected values don't
// depend on the pixel methods under test. Each test first brings up a device of the wanted depth,
// then makes its bitmaps, and touches pixels only between lock and unlock. The device depth, the
// CPU feature flags and the captured log are global, so the createBitmap tests restore or clear
// what the next step relies on.
struct PixelCase {
    const char* name;
    BitmapClass bitmapClass;
    softdd::Layout layout;
    uint32_t stored; // raw value of every pixel before
    uint8_t read[3]; // getPixel of it
    uint8_t write[3];
    uint32_t written; // raw value after setPixel(write)
};

// Reading shifts a channel back up and leaves its low bits zero: five set bits give 31 << 3 = 248,
// six give 63 << 2 = 252. Writing drops those low bits: {200, 100, 50} in 565 becomes 25, 25, 6,
// so 0xC800 + 0x320 + 6 = 0xCB26. In 555 green is 12, giving 0x6586. The 555 write clears the
// unused top bit, while the 32-bit writes keep the top byte 0x40.
const PixelCase kPixelCases[] = {
    {"565 white",
     BitmapClass::Bits16,
     softdd::Layout::Rgb565,
     0xFFFF,
     {248, 252, 248},
     {255, 255, 255},
     0xFFFF},
    {"565 red", BitmapClass::Bits16, softdd::Layout::Rgb565, 0xF800, {248, 0, 0}, {200, 100, 50}, 0xCB26},
    {"555 white",
     BitmapClass::Bits16,
     softdd::Layout::Rgb555,
     0xFFFF,
     {248, 248, 248},
     {255, 255, 255},
     0x7FFF},
    {"555 red", BitmapClass::Bits16, softdd::Layout::Rgb555, 0x7C00, {248, 0, 0}, {200, 100, 50}, 0x6586},
    {"24", BitmapClass::Bits24, softdd::Layout::Rgb565, 0x302010, {0x30, 0x20, 0x10}, {1, 2, 3}, 0x010203},
    {"32",
     BitmapClass::Bits32,
     softdd::Layout::Rgb565,
     0x40302010,
     {0x30, 0x20, 0x10},
     {1, 2, 3},
     0x40010203},
    {"32 MMX",
     BitmapClass::Bits32Mmx,
     softdd::Layout::Rgb565,
     0x40302010,
     {0x30, 0x20, 0x10},
     {1, 2, 3},
     0x40010203},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its bytes.
void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

class PixelAccess : public BitmapFixture, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PixelAccess, ReadsAndWritesOnePixelOfTheLockedSurface) {
    const PixelCase& c = GetParam();
    bringUp(depthOf(c.bitmapClass), c.layout);
    gfxBitmapDD7* bitmap = makeCreated(c.bitmapClass, 5, 3);
    IDirectDrawSurface7* surface = BitmapFields::surface(bitmap);
    fillRaw(surface, c.stored);
    const std::vector<uint32_t> before = readAll(surface);

    bitmap->lock(nullptr);
    uint8_t rgb[3] = {0, 0, 0};
    bitmap->getPixel(2, 1, rgb);
    EXPECT_THAT(rgb, ElementsAreArray(c.read));
    bitmap->setPixel(2, 1, c.write);
    bitmap->unlock();

    std::vector<uint32_t> expected = before;
    // The pixels are listed row by row without padding, so (2, 1) in a surface 5 wide is entry 7.
    expected[1 * 5 + 2] = c.written;
    EXPECT_EQ(readAll(surface), expected) << "only the pixel's own bytes change";
}

TEST_P(PixelAccess, PositionsOutsideTheBitmapDoNothing) {
    const PixelCase& c = GetParam();
    bringUp(depthOf(c.bitmapClass), c.layout);
    gfxBitmapDD7* bitmap = makeCreated(c.bitmapClass, 5, 3);
    IDirectDrawSurface7* surface = BitmapFields::surface(bitmap);
    fillRaw(surface, c.stored);
    const std::vector<uint32_t> before = readAll(surface);

    bitmap->lock(nullptr);
    // One step past each edge, then the extreme int values, where computing an offset before the
    // range check could overflow. The lowest int is written as a subtraction because 2147483648
    // doesn't fit an int literal.
    const int outside[][2] = {
        {-1, 0}, {5, 0}, {0, -1}, {0, 3}, {-2147483647 - 1, 1}, {2147483647, 2147483647}};
    for (const auto& at : outside) {
        // Starting values other than zero show that a refused read leaves the caller's array
        // untouched instead of clearing it.
        uint8_t rgb[3] = {7, 8, 9};
        bitmap->getPixel(at[0], at[1], rgb);
        EXPECT_THAT(rgb, ElementsAre(7, 8, 9));
        bitmap->setPixel(at[0], at[1], c.write);
    }
    bitmap->unlock();
    EXPECT_EQ(readAll(surface), before);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, PixelAccess, ::testing::ValuesIn(kPixelCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "565 white" becomes "565_white".
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

using PixelRows = BitmapFixture;

// A row holds 9 bytes of pixels in the narrow bitmap and 150 in the wide one, so row 2 starts at
// different offsets. Both are locked before either is read: a row pitch shared between bitmaps
// would be that of the wide one, and the narrow read would miss its pixel.
TEST_F(PixelRows, EachBitmapReadsItsOwnRowsWhileBothAreLocked) {
    bringUp(24);
    gfxBitmapDD7* narrow = makeCreated(BitmapClass::Bits24, 3, 4);
    gfxBitmapDD7* wide = makeCreated(BitmapClass::Bits24, 50, 4);
    writeRaw(BitmapFields::surface(narrow), 1, 2, 0x0A0B0C);
    writeRaw(BitmapFields::surface(wide), 1, 2, 0x010203);
    narrow->lock(nullptr);
    wide->lock(nullptr);
    uint8_t a[3] = {}, b[3] = {};
    narrow->getPixel(1, 2, a);
    wide->getPixel(1, 2, b);
    EXPECT_THAT(a, ElementsAre(0x0A, 0x0B, 0x0C));
    EXPECT_THAT(b, ElementsAre(0x01, 0x02, 0x03));
    wide->unlock();
    narrow->unlock();
}

// ---- createBitmap -------------------------------------------------------------------------------

class CreateBitmap : public BitmapFixture {
protected:
    void SetUp() override {
        BitmapFixture::SetUp();
        // Saved whole, because setMmx edits the process-wide flags and later tests must see the
        // real ones again.
        _cpu = g_CPUInfo;
    }
    void TearDown() override {
        g_CPUInfo = _cpu;
        BitmapFixture::TearDown();
    }
    static void setMmx(bool on) {
        if (on)
            g_CPUInfo.features |= kCPUFeatureMMX;
        else
            g_CPUInfo.features &= ~kCPUFeatureMMX;
    }
    CPUInfo_s _cpu;
    gfxRendererDD7 _renderer;
};

TEST_F(CreateBitmap, ChoosesTheClassByDepthAndMmx) {
    struct Case {
        int bpp;
        softdd::Layout layout;
        bool mmx;
        // A reference, since type_info can't be copied; the objects typeid yields live until the
        // program ends.
        const std::type_info& type;
    };
    // MMX changes the class only at 32 bits. Both 16-bit layouts share one class.
    const Case cases[] = {
        {16, softdd::Layout::Rgb565, true, typeid(gfxBitmapDD7_16)},
        {16, softdd::Layout::Rgb555, false, typeid(gfxBitmapDD7_16)},
        {24, softdd::Layout::Rgb565, true, typeid(gfxBitmapDD7_24)},
        {32, softdd::Layout::Rgb565, true, typeid(gfxBitmapDD7_32MMX)},
        {32, softdd::Layout::Rgb565, false, typeid(gfxBitmapDD7_32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + (c.mmx ? " with MMX" : " without MMX"));
        bringUp(c.bpp, c.layout);
        setMmx(c.mmx);
        gfxBitmap* bitmap = _renderer.createBitmap();
        // Stops here on null, because typeid of a dereferenced null pointer would throw.
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(typeid(*bitmap), c.type);
        delete bitmap;
        // Runs after the bitmap is deleted and before the next case brings up a device of another
        // depth.
        gfxDirectDraw7::s_terminate();
    }
    EXPECT_THAT(logLines(2), IsEmpty());
}

TEST_F(CreateBitmap, BitmapLivesInCategory2AndEitherBaseDeletesIt) {
    bringUp(32);
    const uint64_t before = _memory.stats(2).blocks;
    gfxBitmap* viaHost = _renderer.createBitmap();
    gfxBitmap* viaDevice = _renderer.createBitmap();
    ASSERT_NE(viaHost, nullptr);
    ASSERT_NE(viaDevice, nullptr);
    EXPECT_EQ(_memory.stats(2).blocks, before + 2);
    ASSERT_EQ(viaHost->create("a", 4, 4), 1);
    ASSERT_EQ(viaDevice->create("b", 4, 4), 1);

    delete viaHost;
    // Casts across from one base to the other, so the delete starts from a different base type
    // than the one above. The block count and the wrong-category count show that both routes
    // return the memory to where it came from.
    delete dynamic_cast<gfxDirectDraw7*>(viaDevice);
    EXPECT_EQ(_memory.stats(2).blocks, before);
    EXPECT_EQ(_memory.wrongCategoryFrees(), 0u);
}

TEST_F(CreateBitmap, RefusesOtherDepthsAndRefusedMemory) {
    bringUp(16);
    // Set directly after a 16-bit start, so the depth field alone makes createBitmap refuse.
    Device::_bitsPerPixel = 8;
    EXPECT_EQ(_renderer.createBitmap(), nullptr);
    EXPECT_THAT(logLines(2), ElementsAre("Unsupported Pixel Format: 8\f"));

    // The valid depth and the emptied log leave refused memory as the one reason for the next
    // null, which must come without a log line.
    Device::_bitsPerPixel = 16;
    gfxHostLog::clearCapture();
    _memory.refuseCategory(2);
    EXPECT_EQ(_renderer.createBitmap(), nullptr);
    _memory.refuseCategory(-1);
    EXPECT_THAT(logLines(2), IsEmpty());
}

} // namespace
