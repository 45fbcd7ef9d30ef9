// The image file formats the host reads (PNG, TGA, BMP), told apart by their content. Internal to
// the engine: Image::loadImage is the way in.
//
// Every pixel of a decoded image comes from the file: a file that ends before its pixels do, that
// names a colour its palette does not have, or whose pixels would take more memory than the host
// allows an image (maxDecodedBytes), is refused with a reason, never filled up. What a file costs
// is judged from its header before any of its pixels are decoded: a compressed stream is inflated
// into a buffer of exactly the size its header implies, and one that would inflate past it is
// refused there.
#pragma once

#include "../host/gfxExport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfxImageFiles {

// The most bytes one image's pixels may take while decoded, at the file's own sample size (a
// 16-bit PNG counts two bytes a sample): 64 MiB, 4096x4096 colour pixels. Decoding holds about
// twice that at its peak (the inflated stream beside the pixels), which a 32-bit host's address
// space affords beside everything else it holds.
constexpr uint64_t kDefaultMaxDecodedBytes = static_cast<uint64_t>(64) << 20;
// The limit in force for every later decode, in any thread; 0 restores the default.
ENGINE_API void setMaxDecodedBytes(uint64_t bytes);
ENGINE_API uint64_t maxDecodedBytes();
// The largest file read: room for the largest image stored without compression, and more.
constexpr size_t kMaxFileBytes = static_cast<size_t>(512) << 20;

struct Decoded {
    uint8_t* pixels = nullptr; // width x height x bytesPerPixel, from g_MemoryPtr (image category)
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bytesPerPixel = 0; // 1 gray, 4 red green blue alpha
};

// Decodes a whole file's bytes. False, with `reason` and nothing allocated, when it cannot.
bool decode(const uint8_t* file, size_t size, Decoded& image, std::string& reason);

} // namespace gfxImageFiles
