// Truncated and corrupt image files of every accepted kind, made here from valid ones: each either
// fails to load, with a reason that names the file, or loads with every pixel defined. A truncated
// file that still loads must give the pixels of the whole file (the part cut off was not needed).
// Under CTest this also runs under valgrind's memcheck (valgrind-image-corpus), which sees what
// the sanitizers cannot: a pixel the decoder never wrote.
#include "engine/gfxPng.h"
#include "gfxTestHost.h"
#include "imageFileBuilders.h"
#include "testFiles.h"
#include "engine/gfxHostImage.h"
#include "host/MemoryMgr.h"
#include "engine/gfxHostLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace imageFiles;

uint8_t sample(size_t i) {
    return static_cast<uint8_t>(i * 37 + (i >> 3) * 11 + 5);
}

std::string tgaRaw(int type, int width, int height, int depth, int descriptor) {
    std::string t = tgaHeader(type, width, height, depth, descriptor);
    for (size_t i = 0; i < static_cast<size_t>(width) * height * static_cast<size_t>((depth + 7) / 8); ++i)
        t += static_cast<char>(sample(i));
    return t;
}

// Runs of three equal pixels and raw packets of two, in turn.
std::string tgaRle(int width, int height) {
    std::string t = tgaHeader(10, width, height, 32, 8);
    for (int done = 0, n = 0; done < width * height; ++n) {
        const bool run = n % 2 == 0;
        const int count = std::min(run ? 3 : 2, width * height - done);
        t += static_cast<char>((run ? 0x80 : 0) | (count - 1));
        for (int p = 0; p < (run ? 1 : count); ++p)
            for (int c = 0; c < 4; ++c)
                t += static_cast<char>(sample(static_cast<size_t>(done + p) * 4 + static_cast<size_t>(c)));
        done += count;
    }
    return t;
}

std::string tgaMapped(int width, int height) {
    std::string t = tgaHeader(1, width, height, 8, 0x20, 4, 24);
    for (int i = 0; i < 12; ++i)
        t += static_cast<char>(sample(static_cast<size_t>(i) + 100));
    for (int i = 0; i < width * height; ++i)
        t += static_cast<char>(i % 4);
    return t;
}

// A BMP with a 40-byte header; `masks` adds BI_BITFIELDS masks, `palette` that many entries.
std::string bmp(int width, int height, int bits, bool masks = false, int palette = 0) {
    const size_t stride = bmpStride(width, bits);
    const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
    std::string b = bmpHeader(width, height, bits, masks, palette);
    for (int i = 0; i < palette; ++i)
        for (int c = 0; c < 3; ++c)
            b[54 + static_cast<size_t>(i) * 4 + static_cast<size_t>(c)] =
                static_cast<char>(sample(static_cast<size_t>(i * 3 + c)));
    for (size_t i = 0; i < stride * rows; ++i) {
        const size_t x = i % stride;
        // Palette indices stay within the palette; padding is zero.
        const uint8_t v = x < (static_cast<size_t>(width) * bits + 7) / 8 ? sample(i) : 0;
        b += static_cast<char>(palette ? (bits == 8 ? v % palette : (bits == 4 ? v & 0x11 : v)) : v);
    }
    return b;
}

uint32_t crc32(const std::string& bytes, size_t from, size_t count) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < from + count; ++i) {
        c ^= static_cast<uint8_t>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A corrupt PNG as a hostile writer would make it: every whole chunk's checksum made to match, so
// that the corruption reaches the decoder's inner parts.
std::string withChecksumsFixed(std::string png) {
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
                                static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 |
                                static_cast<uint8_t>(png[at + 3]);
        if (length > png.size() - at - 12) break;
        const uint32_t crc = crc32(png, at + 4, length + 4);
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return png;
}

class ImageCorpus : public gfxTestBase {
protected:
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = tempPath(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string png(int width, int height, int channels) const {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = sample(i);
        const std::string path = tempPath("made.png");
        EXPECT_TRUE(gfxWritePng(path.c_str(), width, height, channels, pixels.data(), width * channels));
        return testsupport::fileText(path);
    }

    // Loads the file; false when refused (with the file named in the reason). A loaded image's
    // every byte is looked at, so that memcheck reports one the decoder left undefined.
    bool load(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height) {
        gfxHostLog::clearCapture();
        gfxHostImage image;
        if (!image.loadImage(path.c_str())) {
            bool named = false;
            for (const gfxHostLog::Entry& e : gfxHostLog::captured())
                named = named || (e.text.find(path) != std::string::npos &&
                                  e.text.find("(null)") == std::string::npos);
            EXPECT_TRUE(named) << "no reason naming " << path;
            return false;
        }
        width = image._width, height = image._height;
        pixels.assign(image._data, image._data + static_cast<size_t>(width) * height * image.bytesPerPixel());
        unsigned sum = 0;
        for (uint8_t v : pixels)
            sum = sum * 31 + v;
        if (sum == 0x9e3779b9u) ++luckySums; // a branch on every byte
        return true;
    }

    int luckySums = 0;
};

TEST_F(ImageCorpus, TruncatedAndCorruptFilesFailCleanlyOrLoadOnlyWhatTheyHold) {
    const struct {
        const char* name;
        std::string bytes;
    } bases[] = {
        {"rgb.png", png(7, 5, 3)},
        {"rgba.png", png(6, 4, 4)},
        {"gray.png", png(9, 3, 1)},
        {"rgb24.tga", tgaRaw(2, 5, 4, 24, 0)},
        {"rgba32-top.tga", tgaRaw(2, 4, 3, 32, 0x28)},
        {"rgb16.tga", tgaRaw(2, 3, 3, 16, 0)},
        {"gray8.tga", tgaRaw(3, 6, 2, 8, 0)},
        {"rle32.tga", tgaRle(5, 4)},
        {"mapped.tga", tgaMapped(4, 4)},
        {"rgb24.bmp", bmp(5, 3, 24)},
        {"top-down.bmp", bmp(3, -4, 24)},
        {"rgb565.bmp", bmp(4, 3, 16, true)},
        {"xrgb32.bmp", bmp(3, 2, 32)},
        {"palette8.bmp", bmp(5, 2, 8, false, 6)},
        {"palette4.bmp", bmp(7, 2, 4, false, 2)},
        {"mono.bmp", bmp(9, 2, 1, false, 2)},
    };
    int truncatedLoads = 0, corruptLoads = 0, files = 0;
    for (const auto& base : bases) {
        SCOPED_TRACE(base.name);
        std::vector<uint8_t> whole;
        int width = 0, height = 0;
        ASSERT_TRUE(load(write(base.name, base.bytes), whole, width, height)) << "the valid file";

        // Every length short of the whole; what still loads must be the whole file's picture.
        for (size_t length = 0; length < base.bytes.size(); ++length) {
            SCOPED_TRACE("cut to " + std::to_string(length));
            std::vector<uint8_t> pixels;
            int w = 0, h = 0;
            ++files;
            if (load(write(base.name, base.bytes.substr(0, length)), pixels, w, h)) {
                ++truncatedLoads;
                EXPECT_TRUE(w == width && h == height && pixels == whole)
                    << "a truncated file read past its end";
            }
        }
        // Each byte of the first 64 (headers, and the start of a PNG's compressed data) set to values
        // that upset them; a PNG also with its checksums made to match. Whatever loads is defined.
        const bool isPng = base.bytes.compare(1, 3, "PNG") == 0;
        for (size_t at = 0; at < std::min<size_t>(base.bytes.size(), 64); ++at)
            for (const uint8_t value :
                 {static_cast<uint8_t>(0x00), static_cast<uint8_t>(0xff), static_cast<uint8_t>(0x80),
                  static_cast<uint8_t>(base.bytes[at] ^ 0x01)}) {
                std::string corrupt = base.bytes;
                corrupt[at] = static_cast<char>(value);
                for (int fixed = 0; fixed < (isPng ? 2 : 1); ++fixed) {
                    std::vector<uint8_t> pixels;
                    int w = 0, h = 0;
                    ++files;
                    corruptLoads +=
                        load(write(base.name, fixed ? withChecksumsFixed(corrupt) : corrupt), pixels, w, h);
                }
            }
    }
    // The break first reported: an 18-byte header of a 10x10 32-bit TGA under a PNG's name.
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE(load(write("asset.png", tgaHeader(2, 10, 10, 32, 8)), pixels, w, h));
    // The sums are printed so that the branch on every byte is not optimised away.
    std::printf("%d files: %d truncated and %d corrupt ones loaded (%d lucky sums)\n", files, truncatedLoads,
                corruptLoads, luckySums);
}

} // namespace
