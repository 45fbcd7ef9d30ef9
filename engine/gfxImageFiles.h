// The image file formats the host reads (PNG, TGA, BMP), told apart by their content. Internal to
// the engine: Image::loadImage is the way in.
//
// Every pixel of a decoded image comes from the file: a file that ends before its pixels do, that
// names a colour its palette does not have, or that declares more pixels than the host takes
// (kMaxImagePixels), is refused with a reason, never filled up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfxImageFiles {

// The most pixels an image may have: 256 MiB of colour pixels, the size of the largest surface.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;
// The largest file read: room for the largest image stored without compression, and more.
constexpr size_t kMaxFileBytes = size_t(512) << 20;

struct Decoded_s {
    uint8_t* pixels = nullptr; // width x height x bytesPerPixel, from g_MemoryPtr (image category)
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bytesPerPixel = 0; // 1 gray, 4 red green blue alpha
};

// Decodes a whole file's bytes. False, with `reason` and nothing allocated, when it cannot.
bool decode(const uint8_t* file, size_t size, Decoded_s& image, std::string& reason);

} // namespace gfxImageFiles
