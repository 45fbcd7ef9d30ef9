// The host's image loading over any file bytes, and the copies into surface memory of exactly the
// size a loaded image needs, so that a wrong size in either shows as an overrun.
#include "fuzzInput.h"
#include "../support/imageFileBuilders.h"

#include "engine/gfxPng.h"
#include "engine/gfxHostImage.h"
#include "engine/gfxHostMemory.h"
#include "engine/gfxHostLog.h"

#include <algorithm>
#include <vector>

namespace {

volatile unsigned g_luckySums = 0;

uint8_t sample(size_t i) {
    // Smooth with some grain, like a picture: runs for RLE, matches for deflate, and noise.
    return static_cast<uint8_t>((i / 3) * 5 + ((i * 2654435761u) >> 26));
}

// A BMP with a 40-byte header of the given depth: a gray palette for 8 bits, 565 masks for 16.
std::string bmp(int width, int height, int bits) {
    const size_t stride = imageFiles::bmpStride(width, bits);
    const int palette = bits == 8 ? 256 : 0;
    std::string b = imageFiles::bmpHeader(width, height, bits, bits == 16, palette);
    for (int i = 0; i < palette; ++i)
        b[54 + static_cast<size_t>(i) * 4] = b[55 + static_cast<size_t>(i) * 4] =
            b[56 + static_cast<size_t>(i) * 4] = static_cast<char>(i);
    for (size_t i = 0; i < stride * static_cast<size_t>(height < 0 ? -height : height); ++i)
        b += static_cast<char>(sample(i));
    return b;
}

// A TGA of the given type (2 colour, 3 gray, +8 compressed) and depth, rows from the top when asked.
std::string tga(int type, int width, int height, int depth, bool fromTop) {
    std::string t =
        imageFiles::tgaHeader(type, width, height, depth, (fromTop ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    const size_t bytes = static_cast<size_t>(depth / 8), pixels = static_cast<size_t>(width) * height;
    if (type < 8) {
        for (size_t i = 0; i < pixels * bytes; ++i)
            t += static_cast<char>(sample(i));
        return t;
    }
    // Runs of four equal pixels and raw packets of four, in turn.
    for (size_t done = 0, n = 0; done < pixels; ++n) {
        const bool run = n % 2 == 0;
        const size_t count = std::min<size_t>(4, pixels - done);
        t += static_cast<char>((run ? 0x80 : 0) | static_cast<int>(count - 1));
        for (size_t p = 0; p < (run ? 1 : count); ++p)
            for (size_t c = 0; c < bytes; ++c)
                t += static_cast<char>(sample((done + p) * bytes + c));
        done += count;
    }
    return t;
}

std::string png(int width, int height, int channels) {
    const std::string path = fuzzScratchDirectory() + "/seed.png";
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = sample(i);
    if (!gfxWritePng(path.c_str(), width, height, channels, pixels.data(), width * channels))
        fuzzFail("seed");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes += static_cast<char>(c);
    std::fclose(f);
    return bytes;
}

// A palette PNG of the given depth whose pixels name entries 0 to entries - 1 (entries + 1 when
// `past`, which the host refuses); the first two entries translucent.
std::string palettePng(int width, int height, int depth, int entries, bool interlaced, bool past) {
    using namespace imageFiles;
    const PngLayout layout{static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, 3, interlaced};
    const uint32_t names = static_cast<uint32_t>(past ? entries + 1 : entries);
    std::string palette;
    for (int i = 0; i < entries; ++i)
        palette += static_cast<char>(sample(static_cast<size_t>(i) * 3)),
            palette += static_cast<char>(sample(static_cast<size_t>(i) * 3 + 1)),
            palette += static_cast<char>(sample(static_cast<size_t>(i) * 3 + 2));
    const std::string rows =
        pngRows(layout, [&](uint32_t x, uint32_t y, int) { return (x + y * 3) % names; });
    return pngFile(layout, pngChunk("PLTE", palette) + pngChunk("tRNS", "\x20\xa0"), zlibStored(rows));
}

// Room for the largest seed and more: the files are of the sizes real assets have.
constexpr size_t kMaxInputBytes = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gfxHostLog::setTerminal(nullptr, false);
    writeSeedsIfAsked([](const std::string& dir) {
        writeFile(dir + "/rgba.png", png(64, 48, 4));
        writeFile(dir + "/gray.png", png(48, 48, 1));
        writeFile(dir + "/rgb.png", png(40, 30, 3));
        writeFile(dir + "/gray-alpha.png", png(16, 16, 2));
        writeFile(dir + "/rgb24.bmp", bmp(40, 30, 24));
        writeFile(dir + "/top-down.bmp", bmp(24, -16, 24));
        writeFile(dir + "/gray8.bmp", bmp(33, 20, 8));
        writeFile(dir + "/rgb565.bmp", bmp(20, 20, 16));
        writeFile(dir + "/xrgb32.bmp", bmp(16, 12, 32));
        writeFile(dir + "/rgba32.tga", tga(2, 32, 24, 32, true));
        writeFile(dir + "/rgb24.tga", tga(2, 30, 20, 24, false));
        writeFile(dir + "/gray8.tga", tga(3, 40, 40, 8, false));
        writeFile(dir + "/rle32.tga", tga(10, 48, 32, 32, false));
        writeFile(dir + "/rle24.tga", tga(10, 40, 24, 24, true));
        writeFile(dir + "/palette8.png", palettePng(24, 16, 8, 40, false, false));
        writeFile(dir + "/palette4-interlaced.png", palettePng(19, 13, 4, 11, true, false));
        writeFile(dir + "/palette1.png", palettePng(33, 5, 1, 2, false, false));
        writeFile(dir + "/palette-past.png", palettePng(16, 4, 8, 1, false, true));
        writeFile(dir + "/palette2-interlaced-past.png", palettePng(9, 9, 2, 3, true, true));
        // Streams that inflate past what their headers declare, plain and interlaced.
        writeFile(dir + "/bomb.png",
                  imageFiles::pngFile({1, 1, 8, 6}, "", imageFiles::zlibWithZeros("", 1 << 20)));
        writeFile(dir + "/bomb-interlaced.png",
                  imageFiles::pngFile({1, 1, 8, 6, true}, "", imageFiles::zlibWithZeros("", 1 << 20)));
    });
    // Inputs as long as the seeds, from the start: libFuzzer would otherwise begin with a few
    // bytes and lengthen them slowly. Flags given on the command line still win.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static std::string maxLen = "-max_len=" + std::to_string(kMaxInputBytes), lenControl = "-len_control=0";
    arguments.insert(arguments.begin() + 1, {&maxLen[0], &lenControl[0]});
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzScratchDirectory() + "/image";
    writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    const uint64_t blocksBefore = gfxHostMemory()->outstandingBlocks();
    {
        gfxHostImage image;
        if (image.loadImage(path.c_str())) {
            if (!image._data || !image._width || !image._height ||
                (image.bytesPerPixel() != 1 && image.bytesPerPixel() != 4))
                fuzzFail("a loaded image without pixels");
            // Every byte looked at with a branch, so that memcheck reports one the decoder left
            // undefined (the sanitizers cannot see it).
            unsigned sum = 0;
            for (size_t i = 0; i < static_cast<size_t>(image._width) * image._height * image.bytesPerPixel();
                 ++i)
                sum = sum * 31 + image._data[i];
            if (sum == 0x9e3779b9u) g_luckySums = g_luckySums + 1;
            image.convertToD3DByteOrdering();
            const size_t w = image._width, h = image._height;
            // Large images only repeat what small ones show, at a great cost in time.
            if (w * h > (static_cast<size_t>(1) << 22)) return 0;
            // Rows packed to the byte: the copy may write exactly height x width pixels.
            std::vector<uint8_t> bits16(w * h * 2), bits24(w * h * 3), bits32(w * h * 4);
            image.copyTo16Bit(bits16.data(), static_cast<uint32_t>(w * 2), 0xF800, 0x07E0, 0x001F);
            image.copyTo24Bit(bits24.data(), static_cast<uint32_t>(w * 3));
            image.copyTo32Bit(bits32.data(), static_cast<uint32_t>(w * 4));
        }
    }
    if (gfxHostMemory()->outstandingBlocks() != blocksBefore) fuzzFail("image memory outstanding");
    return 0;
}
