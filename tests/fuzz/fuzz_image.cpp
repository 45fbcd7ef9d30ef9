// The host's image loading over any file bytes, and the copies into surface memory of exactly the
// size a loaded image needs, so that a wrong size in either shows as an overrun.
#include "fuzzInput.h"

#include "engine/gfxPng.h"
#include "host/Image.h"
#include "host/MemoryMgr.h"
#include "host/qoLogger.h"

#include <vector>

namespace {

// A 24-bit uncompressed BMP of 3 x 2 pixels, written out by hand.
std::string bmp() {
    const int width = 3, height = 2, pitch = 12;
    std::string b = "BM";
    const auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i));
    };
    const auto u16 = [&b](uint16_t v) { b += char(v), b += char(v >> 8); };
    u32(54 + pitch * height), u32(0), u32(54), u32(40), u32(width), u32(height), u16(1), u16(24), u32(0),
        u32(pitch * height), u32(2835), u32(2835), u32(0), u32(0);
    for (int i = 0; i < pitch * height; ++i)
        b += char(i * 29);
    return b;
}

// An uncompressed 32-bit TGA of 2 x 2 pixels.
std::string tga() {
    std::string t(18, '\0');
    t[2] = 2, t[12] = 2, t[14] = 2, t[16] = 32, t[17] = 8;
    for (int i = 0; i < 16; ++i)
        t += char(i * 17);
    return t;
}

std::string png(int width, int height, int channels) {
    const std::string path = fuzzScratchDirectory() + "/seed.png";
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    if (!gfxWritePng(path.c_str(), width, height, channels, pixels.data(), width * channels))
        fuzzFail("seed");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes += char(c);
    std::fclose(f);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qoLogger::setTerminal(nullptr, false);
    writeSeedsIfAsked([](const std::string& dir) {
        writeFile(dir + "/rgba.png", png(5, 3, 4));
        writeFile(dir + "/gray.png", png(4, 4, 1));
        writeFile(dir + "/rgb.png", png(2, 7, 3));
        writeFile(dir + "/rgb.bmp", bmp());
        writeFile(dir + "/rgba.tga", tga());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzScratchDirectory() + "/image";
    writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    const uint64_t blocksBefore = g_MemoryPtr->outstandingBlocks();
    {
        Image image;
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
    if (g_MemoryPtr->outstandingBlocks() != blocksBefore) fuzzFail("image memory outstanding");
    return 0;
}
