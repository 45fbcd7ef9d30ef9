// The image loader's way in: the formats told apart by their content, and the limit on what one
// image may take decoded.
#include "engine/gfxImageFiles.h"

#include "engine/gfxHostMemory.h"
#include "engine/gfxImageDecoders.h"

#include <atomic>
#include <cstring>

namespace gfxImageFiles {
namespace {

// Atomic because the limit may be changed while other threads decode; relaxed order is enough, as
// no other data is published through it.
std::atomic<uint64_t> g_maxDecodedBytes{kDefaultMaxDecodedBytes};

} // namespace

namespace detail {

bool refuse(std::string& reason, const char* text) {
    reason = text;
    return false;
}

bool withinLimit(int64_t width, int64_t height, uint64_t bytes, std::string& reason) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Decoded keeps each side in 16 bits, so 65535 is the most that survives the narrowing in
    // allocate. Zero and negative sides pass here and are refused by the callers.
    if (width > UINT16_MAX || height > UINT16_MAX) {
        reason = "it is too large (" + size + ")";
        return false;
    }
    // Loaded once, so the comparison and the message agree even if the limit changes in between.
    const uint64_t limit = g_maxDecodedBytes.load(std::memory_order_relaxed);
    if (bytes <= limit) return true;
    reason = "it is too large (" + size + ": its pixels take " + std::to_string(bytes) +
             " bytes decoded, more than the " + std::to_string(limit) + " allowed)";
    return false;
}

bool allocate(Decoded& image, int64_t width, int64_t height, uint8_t bytesPerPixel, std::string& reason) {
    if (width <= 0 || height <= 0) return refuse(reason, "it has no pixels");
    // Counts output bytes, which can exceed what a reader checked earlier: a 5000x4000 PNG of
    // three 8-bit samples counts 60,000,000 bytes there but 80,000,000 here at four a pixel, past
    // the default 67,108,864.
    if (!withinLimit(width, height,
                     static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel, reason))
        return false;
    const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel;
    // A raised limit can let through more than alloc's 32-bit size holds: 32768x32768 at 4 bytes
    // is 2^32, which the cast would turn into 0.
    if (size > UINT32_MAX) return refuse(reason, "no memory for its pixels");
    image.pixels = static_cast<uint8_t*>(
        g_MemoryPtr->alloc(gfxHostMemoryMgr::kImageCategory, static_cast<uint32_t>(size)));
    if (!image.pixels) return refuse(reason, "no memory for its pixels");
    image.width = static_cast<uint16_t>(width);
    image.height = static_cast<uint16_t>(height);
    image.bytesPerPixel = bytesPerPixel;
    return true;
}

void discard(Decoded& image) {
    if (image.pixels) g_MemoryPtr->free(gfxHostMemoryMgr::kImageCategory, image.pixels);
    // Clearing the pointer makes a second discard harmless.
    image = Decoded();
}

} // namespace detail

using namespace detail;

void setMaxDecodedBytes(uint64_t bytes) {
    g_maxDecodedBytes.store(bytes ? bytes : kDefaultMaxDecodedBytes, std::memory_order_relaxed);
}

uint64_t maxDecodedBytes() {
    return g_maxDecodedBytes.load(std::memory_order_relaxed);
}

bool decode(const uint8_t* data, size_t size, Decoded& image, std::string& reason) {
    // Overwrites without freeing, so pixels from an earlier decode must be released first.
    image = Decoded();
    const Bytes file(data, size);
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A matching signature is final: a file its reader refuses is not tried as another format.
    if (file.has(0, 8) && std::memcmp(data, kPngSignature, 8) == 0) return decodePng(file, image, reason);
    if (file.has(0, 2) && data[0] == 'B' && data[1] == 'M') return decodeBmp(file, image, reason);
    TgaHeader header;
    if (readTgaHeader(file, header)) return decodeTga(file, header, image, reason);
    return refuse(reason, size == 0 ? "the file is empty" : "it is not a PNG, TGA or BMP file");
}

} // namespace gfxImageFiles
