// Every channel layout the stand-in's display offers, through every bitmap class of its depth:
// pixel access and every blend against the plain scalar reference, on whatever kernel the class
// picks for the display. A named-layout kernel taken for masks it does not fit (565 for a display
// with blue in the high bits, 8888 for one with red in the low byte) shows in the tinted blends,
// which give each channel its own tint component.
#include "bitmapFixture.h"
#include "blendReference.h"
#include "testPixels.h"

#include <random>

namespace {

struct LayoutClass {
    softdd::Layout layout; // Count: the 24-bit display, which has only the one layout
    BitmapClass bitmapClass;
};

std::vector<LayoutClass> layoutClasses() {
    std::vector<LayoutClass> cases = {{softdd::Layout::Count, BitmapClass::Bits24}};
    for (size_t i = 0; i < static_cast<size_t>(softdd::Layout::Count); ++i) {
        const softdd::Layout layout = static_cast<softdd::Layout>(i);
        if (softdd::layoutInfo(layout).bpp == 16) {
            cases.push_back({layout, BitmapClass::Bits16});
        } else {
            cases.push_back({layout, BitmapClass::Bits32});
            cases.push_back({layout, BitmapClass::Bits32Mmx});
        }
    }
    return cases;
}

std::string caseName(const LayoutClass& c) {
    return std::string(c.layout == softdd::Layout::Count ? "888" : softdd::layoutInfo(c.layout).name) + "_" +
           className(c.bitmapClass);
}

void PrintTo(const LayoutClass& c, std::ostream* os) {
    *os << caseName(c);
}

// The display's format as the layout states it, worked out here from its masks (contiguous in
// every layout) rather than read from the device's analysis.
struct Channels {
    uint32_t mask[3];
    int shift[3];
    int bits[3];
};

Channels channelsOf(const LayoutClass& c) {
    Channels ch = {};
    const uint32_t fixed[3] = {0xFF0000, 0xFF00, 0xFF};
    for (int i = 0; i < 3; ++i) {
        ch.mask[i] = c.layout == softdd::Layout::Count ? fixed[i] : softdd::layoutInfo(c.layout).masks[i];
        ch.shift[i] = __builtin_ctz(ch.mask[i]);
        ch.bits[i] = __builtin_popcount(ch.mask[i]);
    }
    return ch;
}

class Layouts : public BitmapFixture, public ::testing::WithParamInterface<LayoutClass> {
protected:
    void SetUp() override {
        BitmapFixture::SetUp();
        const LayoutClass& c = GetParam();
        bringUp(depthOf(c.bitmapClass), c.layout);
        channels = channelsOf(c);
    }
    Channels channels;
};

TEST_P(Layouts, DisplayOffersTheLayoutAndItsAnalysisFollows) {
    const uint32_t masks[3] = {Device::_redBitMask, Device::_grnBitMask, Device::_bluBitMask};
    const int32_t shifts[3] = {Device::_redShift, Device::_grnShift, Device::_bluShift};
    const int32_t bits[3] = {Device::_redBits, Device::_grnBits, Device::_bluBits};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(masks[i], channels.mask[i]) << i;
        EXPECT_EQ(shifts[i], channels.shift[i]) << i;
        EXPECT_EQ(bits[i], channels.bits[i]) << i;
    }
}

TEST_P(Layouts, PixelAccessFollowsTheDisplayFormat) {
    const LayoutClass& c = GetParam();
    const int bytes = depthOf(c.bitmapClass) / 8;
    const int width = 7, height = 5;
    gfxBitmapDD7* bitmap = makeCreated(c.bitmapClass, width, height);
    std::mt19937 random(1500 + static_cast<uint32_t>(c.layout));
    std::vector<uint32_t> raw(static_cast<size_t>(width * height));
    for (uint32_t& v : raw)
        v = random() & (bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1);
    writeAll(BitmapFields::surface(bitmap), raw);

    gfxLockInfo info;
    bitmap->lock(&info);
    ASSERT_NE(info.bits, nullptr);
    auto pixel = [&](int x, int y) { return static_cast<uint8_t*>(info.bits) + y * info.pitch + x * bytes; };
    auto load = [&](int x, int y) { return loadPixel(pixel(x, y), bytes); };

    // Reads: a 16-bit channel lands in the high bits of its byte; the byte formats read bytes 2, 1, 0
    // as red, green and blue whatever the masks.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = raw[static_cast<size_t>(y * width + x)];
            uint8_t want[3];
            for (int i = 0; i < 3; ++i)
                want[i] = bytes == 2 ? static_cast<uint8_t>(((p & channels.mask[i]) >> channels.shift[i])
                                                            << (8 - channels.bits[i]))
                                     : static_cast<uint8_t>(p >> (8 * (2 - i)));
            uint8_t got[3] = {};
            bitmap->getPixel(x, y, got);
            EXPECT_EQ((std::vector<uint8_t>(got, got + 3)), (std::vector<uint8_t>(want, want + 3)))
                << "getPixel at " << x << "," << y << " of " << std::hex << p;
        }

    // Writes: a 16-bit pixel takes the high bits of each byte at its channel and 0 elsewhere; the byte
    // formats write bytes 0 to 2 and leave a fourth byte alone.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t before = load(x, y);
            const uint8_t rgb[3] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                    static_cast<uint8_t>(random())};
            uint32_t want = 0;
            if (bytes == 2) {
                for (int i = 0; i < 3; ++i)
                    want |= static_cast<uint32_t>(rgb[i] >> (8 - channels.bits[i])) << channels.shift[i];
            } else {
                want = static_cast<uint32_t>(rgb[2]) | static_cast<uint32_t>(rgb[1]) << 8 |
                       static_cast<uint32_t>(rgb[0]) << 16 | (bytes == 4 ? before & 0xFF000000u : 0);
            }
            bitmap->setPixel(x, y, rgb);
            EXPECT_EQ(load(x, y), want) << "setPixel at " << x << "," << y;
        }
    bitmap->unlock();
    EXPECT_TRUE(logLines(2).empty());
}

// The rule each class follows: the generic one of its depth on the display's masks, and for the
// MMX class's alpha-layer blend the lanes over bytes 0 to 2.
gfxPixelLayout referenceLayout(BitmapClass c, gfxBlendOp op) {
    switch (c) {
    case BitmapClass::Bits16:
        return gfxPixelLayout::Rgb16;
    case BitmapClass::Bits24:
        return gfxPixelLayout::Rgb24;
    case BitmapClass::Bits32:
        return gfxPixelLayout::Rgb32;
    default:
        return op == gfxBlendOp::AlphaLayer ? gfxPixelLayout::Lanes32 : gfxPixelLayout::Rgb32;
    }
}

TEST_P(Layouts, EveryBlendEqualsTheReference) {
    const LayoutClass& c = GetParam();
    const int bytes = depthOf(c.bitmapClass) / 8;
    const uint32_t pixelMask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    const int width = 13, height = 9, targetWidth = 17, targetHeight = 11;
    gfxBitmapDD7* source = makeCreated(c.bitmapClass, width, height, "source");
    gfxBitmapDD7* target = makeCreated(c.bitmapClass, targetWidth, targetHeight, "target");
    std::mt19937 random(2600 + static_cast<uint32_t>(c.layout) * 7 + static_cast<uint32_t>(c.bitmapClass));
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    for (uint32_t& p : pixels)
        p = random() & pixelMask;
    writeAll(BitmapFields::surface(source), pixels);
    std::vector<uint8_t> layer(static_cast<size_t>(width * height));
    for (uint8_t& b : layer)
        b = static_cast<uint8_t>(random());
    source->attachAlpha(grayImage(width, height, layer).get());
    ASSERT_NE(BitmapFields::alphaLayer(source), nullptr);
    source->setTarget(target);

    gfxBlendFormat format;
    for (int i = 0; i < 3; ++i) {
        format.mask[i] = channels.mask[i];
        format.bits[i] = channels.bits[i];
    }
    for (gfxBlendOp op :
         {gfxBlendOp::Alpha, gfxBlendOp::AlphaLayer, gfxBlendOp::Tinted, gfxBlendOp::TintedAlphaLayer}) {
        for (int i = 0; i < 15; ++i) {
            SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + ", iteration " +
                         std::to_string(i));
            std::vector<uint32_t> under(static_cast<size_t>(targetWidth * targetHeight));
            for (uint32_t& p : under)
                p = random() & pixelMask;
            writeAll(BitmapFields::surface(target), under);
            // A source rectangle inside the bitmap, placed anywhere on or beside the target.
            const int w = 1 + static_cast<int>(random() % width), h = 1 + static_cast<int>(random() % height);
            const int srcX = static_cast<int>(random() % static_cast<uint32_t>(width - w + 1)),
                      srcY = static_cast<int>(random() % static_cast<uint32_t>(height - h + 1));
            const int x = static_cast<int>(random() % 26) - 6, y = static_cast<int>(random() % 18) - 5;
            const uint8_t alpha = static_cast<uint8_t>(random());
            const uint8_t tint[3] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                     static_cast<uint8_t>(random())};

            blendThroughSlot(source, op, x, y, srcX, srcY, w, h, tint, alpha);

            std::vector<uint32_t> want = under;
            for (int ty = std::max(y, 0); ty < std::min(y + h, targetHeight); ++ty)
                for (int tx = std::max(x, 0); tx < std::min(x + w, targetWidth); ++tx) {
                    const size_t at = static_cast<size_t>((srcY + ty - y) * width + srcX + tx - x);
                    uint32_t& d = want[static_cast<size_t>(ty * targetWidth + tx)];
                    d = referencePixel(op, referenceLayout(c.bitmapClass, op), format, pixels[at], d, alpha,
                                       layer[at], tint) &
                        pixelMask;
                }
            ASSERT_EQ(readAll(BitmapFields::surface(target)), want);
        }
    }
    EXPECT_TRUE(logLines(2).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryDisplayLayout, Layouts, ::testing::ValuesIn(layoutClasses()),
                         [](const ::testing::TestParamInfo<LayoutClass>& info) {
                             return caseName(info.param);
                         });

} // namespace
