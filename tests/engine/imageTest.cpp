/*
 * Checks image loading, the change of channel order, the copies into display pixel layouts and the
 * PNG writer. Most tests make pixels from a fixed seed, hand them to an image directly or through
 * a file, and compare the resulting bytes with values worked out here. A private copy of stb's
 * writer supplies the TGA and BMP files and the reference bytes for the PNG writer. The memory
 * tests read the shared manager's image category, so a refusal set there has to be lifted before
 * the test goes on.
 */
#include "engine/gfxPng.h"
#include "gfxTestHost.h"
#include "engine/gfxHostImage.h"
#include "engine/gfxHostMemory.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Width and height differ, so swapping them shows. Five pixels of three bytes make 15, and BMP
// pads rows to a multiple of four, so the loader has to skip a byte after each row.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

// Seeded red, green, blue, alpha pixels covering many bit patterns of each channel.
std::vector<uint8_t> testPixels(int channels, bool opaque) {
    // The standard fixes this generator's output for a given seed, so each run and each call
    // starts from the same bytes.
    std::mt19937 random(1234);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(random());
    // Alpha is every fourth byte, starting at index 3. A file without alpha can match these pixels
    // only if they are opaque, because the loader fills in 255.
    if (opaque && channels == 4)
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    return pixels;
}

// The root's balance of every memory category covers the image pixels.
class ImageTest : public gfxTestBase {
protected:
    std::string path(const char* name) const { return tempPath(name); }
};

TEST_F(ImageTest, LoadsPngTgaAndBmpAsRgbaThenConvertsToBgra) {
    const std::vector<uint8_t> rgba = testPixels(4, true);
    // The same colours without alpha, for the BMP writer.
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});

    // Every writer gets both pixel sets and ignores the one it does not need. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    struct Case {
        const char* file;
        bool (*write)(const std::string&, const std::vector<uint8_t>&, const std::vector<uint8_t>&);
    } cases[] = {
        {"a.png",
         [](const std::string& p, const std::vector<uint8_t>& px, const std::vector<uint8_t>&) {
             return gfxWritePng(p.c_str(), kWidth, kHeight, 4, px.data(), kWidth * 4);
         }},
        {"a.tga",
         [](const std::string& p, const std::vector<uint8_t>& px, const std::vector<uint8_t>&) {
             // By default stb stores TGA and BMP rows from the bottom up, so these two files also
             // check that the loader puts the top row first.
             return stbi_write_tga(p.c_str(), kWidth, kHeight, 4, px.data()) != 0;
         }},
        {"a.bmp",
         [](const std::string& p, const std::vector<uint8_t>&, const std::vector<uint8_t>& px3) {
             return stbi_write_bmp(p.c_str(), kWidth, kHeight, 3, px3.data()) != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(c.write(path(c.file), rgba, rgb));
        gfxHostImage image;
        ASSERT_EQ(image.loadImage(path(c.file).c_str()), 1);
        ASSERT_EQ(image._width, kWidth);
        ASSERT_EQ(image._height, kHeight);
        ASSERT_EQ(image.bytesPerPixel(), 4);
        EXPECT_EQ(std::vector<uint8_t>(image._data, image._data + rgba.size()), rgba);

        image.convertToD3DByteOrdering();
        image.convertToD3DByteOrdering(); // a second call changes nothing
        // A pixel (10, 20, 30, 255) becomes (30, 20, 10, 255). Swapping on both calls would bring
        // back the first order, so the image has to remember that it was converted.
        std::vector<uint8_t> bgra = rgba;
        for (size_t i = 0; i < bgra.size(); i += 4)
            std::swap(bgra[i], bgra[i + 2]);
        EXPECT_EQ(std::vector<uint8_t>(image._data, image._data + bgra.size()), bgra);
    }
}

TEST_F(ImageTest, GrayFilesGiveOneBytePerPixelAndOtherChannelCountsRgba) {
    const std::vector<uint8_t> gray = testPixels(1, false);
    ASSERT_TRUE(gfxWritePng(path("gray.png").c_str(), kWidth, kHeight, 1, gray.data(), kWidth));
    gfxHostImage alpha;
    ASSERT_EQ(alpha.loadImage(path("gray.png").c_str()), 1);
    EXPECT_EQ(alpha.bytesPerPixel(), 1);
    EXPECT_EQ(std::vector<uint8_t>(alpha._data, alpha._data + gray.size()), gray);
    // One byte per pixel has no channels to swap. Treating these 15 bytes as four-byte pixels
    // would garble them.
    alpha.convertToD3DByteOrdering();
    EXPECT_EQ(std::vector<uint8_t>(alpha._data, alpha._data + gray.size()), gray);

    const std::vector<uint8_t> grayAlpha = testPixels(2, false);
    ASSERT_TRUE(gfxWritePng(path("ga.png").c_str(), kWidth, kHeight, 2, grayAlpha.data(), kWidth * 2));
    gfxHostImage image;
    ASSERT_EQ(image.loadImage(path("ga.png").c_str()), 1);
    ASSERT_EQ(image.bytesPerPixel(), 4);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Gray is repeated into red, green and blue, and the second byte becomes alpha: (80, 200)
        // loads as (80, 80, 80, 200).
        const uint8_t expected[4] = {grayAlpha[i * 2], grayAlpha[i * 2], grayAlpha[i * 2],
                                     grayAlpha[i * 2 + 1]};
        EXPECT_EQ(std::memcmp(image._data + i * 4, expected, 4), 0) << "pixel " << i;
    }
}

TEST_F(ImageTest, PixelsLiveInTheImageCategoryAndFailuresLeaveNothing) {
    const std::vector<uint8_t> rgba = testPixels(4, false);
    // The baseline is taken before any image exists, so the checks below count only the pixel
    // blocks of `image`.
    const uint64_t imageBlocks = gfxHostMemory()->stats(gfxHostMemoryMgr::kImageCategory).blocks;
    ASSERT_TRUE(gfxWritePng(path("a.png").c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4));
    {
        std::ofstream(path("garbage.png"), std::ios::binary) << "not an image at all";
        gfxHostImage image;
        ASSERT_EQ(image.loadImage(path("a.png").c_str()), 1);
        ASSERT_EQ(image.loadImage(path("a.png").c_str()), 1); // replaces, does not add
        EXPECT_EQ(gfxHostMemory()->stats(gfxHostMemoryMgr::kImageCategory).blocks, imageBlocks + 1);
        // A failed load also drops the picture held before: the pointer is null, the width is 0
        // and its block is returned.
        for (const char* bad : {"missing.png", "garbage.png"}) {
            SCOPED_TRACE(bad);
            EXPECT_EQ(image.loadImage(path(bad).c_str()), 0);
            EXPECT_EQ(image._data, nullptr);
            EXPECT_EQ(image._width, 0);
            EXPECT_EQ(gfxHostMemory()->stats(gfxHostMemoryMgr::kImageCategory).blocks, imageBlocks);
            // Loads a picture again, so that the next bad file also meets an image that has
            // something to lose.
            ASSERT_EQ(image.loadImage(path("a.png").c_str()), 1);
        }
    }
    // With the category refused, both ways of filling an image have to report failure and leave it
    // empty.
    gfxHostMemory()->refuseCategory(gfxHostMemoryMgr::kImageCategory);
    gfxHostImage refused;
    EXPECT_EQ(refused.loadImage(path("a.png").c_str()), 0);
    EXPECT_FALSE(refused.setPixels(rgba.data(), kWidth, kHeight, 4));
    gfxHostMemory()->refuseCategory(-1);
    EXPECT_EQ(refused._data, nullptr);
}

// The layouts the copies must reproduce. For 16-bit ones, each channel keeps its top bits.
struct CopyCase {
    const char* name;
    int bytesPerPixel;
    uint16_t masks[3]; // red, green, blue (16-bit only)
};

// Works out one pixel's bytes in memory order without using the image class. Three- and four-byte
// layouts put blue first, and the fourth byte is 0 whatever the source alpha. Two-byte values are
// stored low byte first. For 565, (200, 100, 50) gives 25 << 11 | 25 << 5 | 6 = 0xCB26, so the
// bytes are 0x26, 0xCB.
std::vector<uint8_t> expectedPixel(const CopyCase& c, uint8_t r, uint8_t g, uint8_t b) {
    if (c.bytesPerPixel == 3) return {b, g, r};
    if (c.bytesPerPixel == 4) return {b, g, r, 0};
    uint16_t value = 0;
    const uint8_t channels[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        const uint16_t mask = c.masks[k];
        int shift = 0, bits = 0;
        // Finds the mask's lowest set bit; 0xF800 gives shift 11. Without the test for zero, an
        // empty mask would keep this loop going.
        while (mask && !((mask >> shift) & 1))
            ++shift;
        // Counts the run of set bits, 5 for 0xF800. The mask is promoted to int, so shifting by 16
        // yields 0 and ends the loop.
        while (mask && ((mask >> (shift + bits)) & 1))
            ++bits;
        if (bits) value |= static_cast<uint16_t>((channels[k] >> (8 - bits)) << shift);
    }
    return {static_cast<uint8_t>(value & 0xff), static_cast<uint8_t>(value >> 8)};
}

TEST_F(ImageTest, CopiesIntoEveryLayoutWithPaddedPitchAndLeavesThePaddingAlone) {
    // The 16-bit rows vary the channel widths and, with bgr565, the channel order, so a copy that
    // ignored its masks would fail.
    const CopyCase cases[] = {
        {"565", 2, {0xF800, 0x07E0, 0x001F}},
        {"555", 2, {0x7C00, 0x03E0, 0x001F}},
        {"bgr565", 2, {0x001F, 0x07E0, 0xF800}},
        {"444", 2, {0x0F00, 0x00F0, 0x000F}},
        {"24-bit", 3, {0, 0, 0}},
        {"32-bit", 4, {0, 0, 0}},
    };
    const std::vector<uint8_t> rgba = testPixels(4, false);
    gfxHostImage image;
    ASSERT_TRUE(image.setPixels(rgba.data(), kWidth, kHeight, 4));
    constexpr uint8_t kSentinel = 0xCD;
    // An odd amount, so that the row pitch is not simply a whole number of wider pixels: 17 bytes
    // for 565, 22 for 24-bit and 27 for 32-bit.
    constexpr int kPadding = 7;

    // The unconverted pass runs first because the conversion is not undone. Both passes expect the
    // same output, so the copies have to take the image's current channel order into account.
    for (bool converted : {false, true}) {
        if (converted) image.convertToD3DByteOrdering();
        for (const CopyCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (converted ? " after conversion" : " before conversion"));
            const int pitch = kWidth * c.bytesPerPixel + kPadding;
            std::vector<uint8_t> memory(static_cast<size_t>(pitch) * kHeight, kSentinel);
            if (c.bytesPerPixel == 2)
                image.copyTo16Bit(memory.data(), pitch, c.masks[0], c.masks[1], c.masks[2]);
            else if (c.bytesPerPixel == 3)
                image.copyTo24Bit(memory.data(), pitch);
            else
                image.copyTo32Bit(memory.data(), pitch);

            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* row = memory.data() + y * pitch;
                for (int x = 0; x < kWidth; ++x) {
                    const uint8_t* in = rgba.data() + (y * kWidth + x) * 4;
                    const std::vector<uint8_t> expected = expectedPixel(c, in[0], in[1], in[2]);
                    EXPECT_EQ(
                        std::vector<uint8_t>(row + x * c.bytesPerPixel, row + (x + 1) * c.bytesPerPixel),
                        expected)
                        << "pixel " << x << "," << y;
                }
                // For a 565 row these are bytes 10 to 16. A copy that ran past its pixels would
                // overwrite the sentinel.
                for (int k = kWidth * c.bytesPerPixel; k < pitch; ++k)
                    ASSERT_EQ(row[k], kSentinel) << "padding byte " << k << " of row " << y;
            }
        }
    }
}

TEST_F(ImageTest, CopiesRefuseAPitchShorterThanARow) {
    const std::vector<uint8_t> rgba = testPixels(4, false);
    gfxHostImage image;
    ASSERT_TRUE(image.setPixels(rgba.data(), kWidth, kHeight, 4));
    std::vector<uint8_t> memory(kWidth * 4 * kHeight, 0xCD);
    // A row needs 20 bytes and the pitch is 19, so rows would overlap; nothing may be written. The
    // next call has a sufficient pitch but no destination, and has to return without touching
    // memory.
    image.copyTo32Bit(memory.data(), kWidth * 4 - 1);
    image.copyTo16Bit(nullptr, kWidth * 2, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(memory, std::vector<uint8_t>(memory.size(), 0xCD));
}

// The writer's compressor takes all its memory before it starts; its files are byte for byte
// those of stb's own compressor (compiled into this test), for pictures that compress well, for
// noise that does not (stored blocks, several of them past 32767 bytes), and at every size.
TEST_F(ImageTest, PngWriterWritesTheBytesOfStbsOwnCompressor) {
    std::mt19937 random(99);
    // The larger noise picture comes to 150 rows of 1 filter byte and 800 pixel bytes, 120150
    // bytes in all, which takes four stored blocks of at most 32767.
    const struct {
        const char* name;
        int width, height, channels;
        int kind; // 0 noise, 1 gradient, 2 flat, 3 few colours
    } cases[] = {
        {"1x1 gray", 1, 1, 1, 0},
        {"2x1 rgb", 2, 1, 3, 1},
        {"noise rgba", 37, 29, 4, 0},
        {"noise, many blocks", 200, 150, 4, 0},
        {"gradient rgb", 320, 200, 3, 1},
        {"flat gray", 400, 300, 1, 2},
        {"few colours rgba", 257, 131, 4, 3},
        {"gray and alpha", 63, 65, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * c.channels);
        // The generator is shared by all the cases, so their order is part of the input: moving
        // one changes the pixels of the random ones after it.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = c.kind == 0   ? static_cast<uint8_t>(random())
                        : c.kind == 1 ? static_cast<uint8_t>(i / 7 + i % 5)
                        : c.kind == 2 ? static_cast<uint8_t>(0x5a)
                                      : static_cast<uint8_t>((random() % 3) * 100);
        int length = 0;
        unsigned char* expected = stbi_write_png_to_mem(pixels.data(), c.width * c.channels, c.width,
                                                        c.height, c.channels, &length);
        ASSERT_NE(expected, nullptr);
        ASSERT_TRUE(gfxWritePng(path("same.png").c_str(), c.width, c.height, c.channels, pixels.data(),
                                c.width * c.channels));
        const std::string written = testsupport::fileText(path("same.png"));
        // The string is built with an explicit length because PNG data contains zero bytes, at
        // which a plain C string would end.
        EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(expected), static_cast<size_t>(length)));
        STBIW_FREE(expected);
    }
}

TEST_F(ImageTest, PngWriterReplacesWholeFilesOnly) {
    const std::vector<uint8_t> first = testPixels(3, false);
    const std::string target = path("shot.png");
    ASSERT_TRUE(gfxWritePng(target.c_str(), kWidth, kHeight, 3, first.data(), kWidth * 3));
    // One value throughout, so the first byte loaded is enough to tell that the second write
    // replaced the first.
    std::vector<uint8_t> second(first.size(), 0x42);
    ASSERT_TRUE(gfxWritePng(target.c_str(), kWidth, kHeight, 3, second.data(), kWidth * 3));
    gfxHostImage image;
    ASSERT_EQ(image.loadImage(target.c_str()), 1);
    EXPECT_EQ(image._data[0], 0x42);

    std::string error;
    EXPECT_FALSE(gfxWritePng(path("no-such-dir/shot.png").c_str(), kWidth, kHeight, 3, first.data(),
                             kWidth * 3, &error));
    EXPECT_FALSE(error.empty());
    // A row takes 15 bytes and the stride given is 14, so the call is refused although the target
    // could be written.
    EXPECT_FALSE(gfxWritePng(target.c_str(), kWidth, kHeight, 3, first.data(), kWidth * 3 - 1, &error));
    ASSERT_EQ(image.loadImage(target.c_str()), 1);
    EXPECT_EQ(image._data[0], 0x42) << "a refused write must leave the old file";
    // Counts whatever lies beside the target, after two successful and two failed writes, so a
    // leftover from either kind shows.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir()))
        files += entry.path().filename() != "shot.png";
    EXPECT_EQ(files, 0u) << "temporary files left behind";
}

} // namespace
