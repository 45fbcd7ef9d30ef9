// Files made to hurt the host: pixels that name palette entries a file does not have, streams that
// inflate far past the size their header declares, and images whose pixels take more memory than
// the host allows. Each is refused with a reason naming the file, before the memory is taken;
// the files of the same shapes that keep within their bounds load, with the right pixels.
#include "gfxTestHost.h"
#include "imageFileBuilders.h"

#include "engine/gfxImageFiles.h"
#include "engine/gfxHostImage.h"

#include <fstream>

namespace {

using namespace imageFiles;

class ImageHostileFiles : public gfxTestHost {
protected:
    void TearDown() override {
        gfxImageFiles::setMaxDecodedBytes(0);
        gfxTestHost::TearDown();
    }

    // Loads `bytes` as a file; on refusal `refusal` holds the logged reason, which must name the file.
    bool load(const std::string& bytes, Image& image, std::string* refusal = nullptr) {
        const std::string path = tempPath("hostile.png");
        std::ofstream(path, std::ios::binary) << bytes;
        gfxHostLog::clearCapture();
        if (image.loadImage(path.c_str())) return true;
        const std::string log = plainLogText();
        EXPECT_NE(log.find(path), std::string::npos) << log;
        if (refusal) *refusal = log;
        return false;
    }
};

// An RGB palette of n entries, entry i = (i * 40, 255 - i, i * 3).
std::string palette(int n) {
    std::string p;
    for (int i = 0; i < n; ++i)
        p += static_cast<char>(i * 40), p += static_cast<char>(255 - i), p += static_cast<char>(i * 3);
    return pngChunk("PLTE", p);
}

TEST_F(ImageHostileFiles, EveryPaletteIndexMustNameAnEntryOfThePalette) {
    const struct {
        const char* name;
        PngLayout layout;
        int entries;
        std::function<uint32_t(uint32_t, uint32_t)> index;
        bool loads;
    } cases[] = {
        // 16x4 with a one-entry palette naming entries 1 to 64: the decoder's palette past PLTE is
        // undefined memory.
        {"8-bit past the palette",
         {16, 4, 8, 3},
         1,
         [](uint32_t x, uint32_t y) { return 1 + y * 16 + x; },
         false},
        {"8-bit, the last index one past",
         {5, 3, 8, 3},
         4,
         [](uint32_t x, uint32_t y) { return (x + y) % 5; },
         false},
        {"8-bit within", {5, 3, 8, 3}, 5, [](uint32_t x, uint32_t y) { return (x + y) % 5; }, true},
        {"4-bit past",
         {7, 3, 4, 3},
         3,
         [](uint32_t x, uint32_t y) { return x == 6 && y == 2 ? 3 : x % 3; },
         false},
        {"4-bit within", {7, 3, 4, 3}, 3, [](uint32_t x, uint32_t) { return x % 3; }, true},
        {"1-bit past", {9, 2, 1, 3}, 1, [](uint32_t x, uint32_t y) { return x == 8 && y == 1; }, false},
        {"1-bit within", {9, 2, 1, 3}, 2, [](uint32_t x, uint32_t y) { return (x ^ y) & 1; }, true},
        // Pixel (1, 1) lies in the last pass of seven.
        {"2-bit interlaced past",
         {9, 9, 2, 3, true},
         3,
         [](uint32_t x, uint32_t y) { return x == 1 && y == 1 ? 3 : (x + y) % 3; },
         false},
        {"2-bit interlaced within",
         {9, 9, 2, 3, true},
         3,
         [](uint32_t x, uint32_t y) { return (x + y) % 3; },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rows =
            pngRows(c.layout, [&](uint32_t x, uint32_t y, int) { return c.index(x, y); });
        // The first two entries are translucent.
        const std::string chunks =
            palette(c.entries) + pngChunk("tRNS", std::string("\x40\x80", c.entries > 1 ? 2 : 1));
        gfxHostImage image;
        std::string refusal;
        ASSERT_EQ(load(pngFile(c.layout, chunks, zlibStored(rows)), image, &refusal), c.loads);
        if (!c.loads) {
            EXPECT_NE(refusal.find("a pixel names a colour its palette does not have"), std::string::npos)
                << refusal;
            continue;
        }
        ASSERT_EQ(image.bytesPerPixel(), 4);
        for (uint32_t y = 0; y < c.layout.height; ++y)
            for (uint32_t x = 0; x < c.layout.width; ++x) {
                const uint32_t i = c.index(x, y);
                const uint8_t* p = image._data + (static_cast<size_t>(y) * c.layout.width + x) * 4;
                const uint8_t alpha = i == 0 ? 0x40 : i == 1 && c.entries > 1 ? 0x80 : 255;
                EXPECT_EQ(std::vector<int>(p, p + 4),
                          (std::vector<int>{static_cast<int>(static_cast<uint8_t>(i * 40)),
                                            static_cast<int>(255 - i), static_cast<int>(i * 3), alpha}))
                    << x << "," << y;
            }
    }
}

// Bits past a row's last pixel are padding, whatever they hold.
TEST_F(ImageHostileFiles, ThePaddingBitsOfAPaletteRowAreNoIndex) {
    gfxHostImage image;
    // 1x1 of 4 bits: index 0, then a padding nibble of 15 with a palette of one entry.
    EXPECT_TRUE(load(pngFile({1, 1, 4, 3}, palette(1), zlibStored(std::string("\0\x0F", 2))), image));
}

TEST_F(ImageHostileFiles, AStreamInflatingPastItsHeadersSizeIsRefused) {
    const struct {
        const char* name;
        PngLayout layout;
        size_t inflated; // what the header implies: every row behind its filter byte
    } cases[] = {
        {"1x1 rgba", {1, 1, 8, 6}, 1 + 4},
        // One pixel: one row of the first pass only.
        {"1x1 rgba interlaced", {1, 1, 8, 6, true}, 1 + 4},
        {"64x64 rgba of 16 bits", {64, 64, 16, 6}, 64 * (1 + 64 * 8)},
        // The seven passes of a 5x5 image are 1x1, 1x1, 2x1, 1x2, 3x1, 2x3 and 5x2 pixels.
        {"5x5 gray interlaced", {5, 5, 8, 0, true}, 2 + 2 + 3 + 2 * 2 + 4 + 3 * 3 + 2 * 6},
        {"3x2 palette of 2 bits", {3, 2, 2, 3}, 2 * (1 + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string chunks = c.layout.colour == 3 ? palette(4) : "";
        gfxHostImage image;
        // Exactly the implied size: loads (an all-zero stream is index 0 of the palette, or black).
        EXPECT_TRUE(load(pngFile(c.layout, chunks, zlibWithZeros("", c.inflated)), image));
        // One byte more, and a megabyte more: refused.
        for (size_t excess : {static_cast<size_t>(1), static_cast<size_t>(1) << 20}) {
            std::string refusal;
            EXPECT_FALSE(
                load(pngFile(c.layout, chunks, zlibWithZeros("", c.inflated + excess)), image, &refusal));
            EXPECT_NE(refusal.find("inflate past the size its header declares"), std::string::npos)
                << refusal;
        }
        // One byte short: the decoder's own refusal.
        EXPECT_FALSE(load(pngFile(c.layout, chunks, zlibWithZeros("", c.inflated - 1)), image));
    }
}

// The layouts of interlaced files, whose passes' sizes the bound must get exactly right, decode to
// the pixels of the same image stored plainly.
TEST_F(ImageHostileFiles, InterlacedFilesOfEverySizeLoadAsTheirPlainTwins) {
    const auto value = [](uint32_t x, uint32_t y, int s) {
        return (x * 7 + y * 13 + static_cast<uint32_t>(s) * 5) % 4;
    };
    for (const int colour : {0, 6, 3})
        for (const uint32_t width : {1u, 2u, 3u, 5u, 8u, 9u, 17u})
            for (const uint32_t height : {1u, 4u, 7u, 9u}) {
                SCOPED_TRACE(std::to_string(colour) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                const PngLayout plain{width, height, colour == 3 ? 2 : 8, colour};
                PngLayout interlaced = plain;
                interlaced.interlaced = true;
                const std::string chunks = colour == 3 ? palette(4) : "";
                gfxHostImage a, b;
                ASSERT_TRUE(load(pngFile(plain, chunks, zlibStored(pngRows(plain, value))), a));
                ASSERT_TRUE(load(pngFile(interlaced, chunks, zlibStored(pngRows(interlaced, value))), b));
                const size_t bytes = static_cast<size_t>(width) * height * a.bytesPerPixel();
                EXPECT_EQ(std::vector<uint8_t>(a._data, a._data + bytes),
                          std::vector<uint8_t>(b._data, b._data + bytes));
            }
}

// One limit on the bytes an image's pixels take decoded, for every format: at the limit a file
// loads, one byte under it the file is refused before decoding.
TEST_F(ImageHostileFiles, TheDecodedBytesLimitHoldsForEveryFormat) {
    const auto value = [](uint32_t x, uint32_t y, int s) {
        return (x + y + static_cast<uint32_t>(s)) * 1000u;
    };
    std::string tga = tgaHeader(2, 8, 8, 32, 0x28);
    tga += std::string(8 * 8 * 4, '\x7f');
    std::string bmp = bmpHeader(8, 8, 24, false, 0);
    bmp += std::string(bmpStride(8, 24) * 8, '\x33');
    const struct {
        const char* name;
        std::string file;
        uint64_t decodedBytes;
    } cases[] = {
        {"png rgba of 16 bits", pngFile({8, 8, 16, 6}, "", zlibStored(pngRows({8, 8, 16, 6}, value))),
         8 * 8 * 8},
        {"png palette", pngFile({8, 8, 8, 3}, palette(1), zlibStored(std::string(8 * 9, '\0'))), 8 * 8 * 4},
        {"tga", tga, 8 * 8 * 4},
        {"bmp", bmp, 8 * 8 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfxHostImage image;
        gfxImageFiles::setMaxDecodedBytes(c.decodedBytes);
        EXPECT_TRUE(load(c.file, image));
        gfxImageFiles::setMaxDecodedBytes(c.decodedBytes - 1);
        std::string refusal;
        EXPECT_FALSE(load(c.file, image, &refusal));
        EXPECT_NE(refusal.find("is too large"), std::string::npos) << refusal;
    }
    gfxImageFiles::setMaxDecodedBytes(0);
    EXPECT_EQ(gfxImageFiles::maxDecodedBytes(), gfxImageFiles::kDefaultMaxDecodedBytes);
}

// The default affords 4096x4096 colour pixels and no more: judged from the header alone.
TEST_F(ImageHostileFiles, TheDefaultLimitIsJudgedFromTheHeader) {
    gfxHostImage image;
    std::string refusal;
    EXPECT_FALSE(load(tgaHeader(2, 4096, 4096, 32, 0), image, &refusal));
    EXPECT_NE(refusal.find("ends before its pixels do"), std::string::npos) << refusal;
    EXPECT_FALSE(load(tgaHeader(2, 4097, 4096, 32, 0), image, &refusal));
    EXPECT_NE(refusal.find("is too large"), std::string::npos) << refusal;
    EXPECT_FALSE(load(pngFile({4097, 4096, 8, 6}, "", zlibWithZeros("", 1)), image, &refusal));
    EXPECT_NE(refusal.find("is too large"), std::string::npos) << refusal;
}

} // namespace
