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

uint8_t sample(size_t i) {
    // Smooth with some grain, like a picture: runs for RLE, matches for deflate, and noise.
    return uint8_t((i / 3) * 5 + ((i * 2654435761u) >> 26));
}

// A BMP with a 40-byte header of the given depth: a gray palette for 8 bits, 565 masks for 16.
std::string bmp(int width, int height, int bits) {
    const size_t stride = imageFiles::bmpStride(width, bits);
    const int palette = bits == 8 ? 256 : 0;
    std::string b = imageFiles::bmpHeader(width, height, bits, bits == 16, palette);
    for (int i = 0; i < palette; ++i)
        b[54 + size_t(i) * 4] = b[55 + size_t(i) * 4] = b[56 + size_t(i) * 4] = char(i);
    for (size_t i = 0; i < stride * size_t(height < 0 ? -height : height); ++i)
        b += char(sample(i));
    return b;
}

// A TGA of the given type (2 colour, 3 gray, +8 compressed) and depth, rows from the top when asked.
std::string tga(int type, int width, int height, int depth, bool fromTop) {
    std::string t =
        imageFiles::tgaHeader(type, width, height, depth, (fromTop ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    const size_t bytes = size_t(depth / 8), pixels = size_t(width) * height;
    if (type < 8) {
        for (size_t i = 0; i < pixels * bytes; ++i)
            t += char(sample(i));
        return t;
    }
    // Runs of four equal pixels and raw packets of four, in turn.
    for (size_t done = 0, n = 0; done < pixels; ++n) {
        const bool run = n % 2 == 0;
        const size_t count = std::min<size_t>(4, pixels - done);
        t += char((run ? 0x80 : 0) | int(count - 1));
        for (size_t p = 0; p < (run ? 1 : count); ++p)
            for (size_t c = 0; c < bytes; ++c)
                t += char(sample((done + p) * bytes + c));
        done += count;
    }
    return t;
}

std::string png(int width, int height, int channels) {
    const std::string path = fuzzScratchDirectory() + "/seed.png";
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = sample(i);
    if (!gfxWritePng(path.c_str(), width, height, channels, pixels.data(), width * channels))
        fuzzFail("seed");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes += char(c);
    std::fclose(f);
    return bytes;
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
    });
    // Inputs as long as the seeds, from the start: libFuzzer would otherwise begin with a few
    // bytes and lengthen them slowly. Flags given on the command line still win.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static std::string maxLen = "-max_len=" + std::to_string(kMaxInputBytes), lenControl = "-len_control=0";
    arguments.insert(arguments.begin() + 1, {&maxLen[0], &lenControl[0]});
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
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
            image.convertToD3DByteOrdering();
            const size_t w = image._width, h = image._height;
            // Large images only repeat what small ones show, at a great cost in time.
            if (w * h > (size_t(1) << 22)) return 0;
            // Rows packed to the byte: the copy may write exactly height x width pixels.
            std::vector<uint8_t> bits16(w * h * 2), bits24(w * h * 3), bits32(w * h * 4);
            image.copyTo16Bit(bits16.data(), uint32_t(w * 2), 0xF800, 0x07E0, 0x001F);
            image.copyTo24Bit(bits24.data(), uint32_t(w * 3));
            image.copyTo32Bit(bits32.data(), uint32_t(w * 4));
        }
    }
    if (gfxHostMemory()->outstandingBlocks() != blocksBefore) fuzzFail("image memory outstanding");
    return 0;
}
