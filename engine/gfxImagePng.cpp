// PNG through stb_image, whose PNG reader checks its reads against the end of its input, once the
// chunks have been checked whole and against their checksums here, the stream has been inflated
// within the size its header implies, and a palette image's every index has been found in its
// palette. (A maintained decoder with bounded inflation would need a library that the Windows
// cross-builds of the host do not have; these three checks are what stb lacks.)
#include "engine/gfxImageDecoders.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// stb's inflate can leave bytes of its output unwritten on some crafted streams whose checksums are
// right; every block it takes starts zeroed, so that such a byte can never be another block's
// leftover. (Streams whose checksums are wrong never reach it: see checkPngChunks.)
void* zeroedAlloc(size_t size) {
    return std::calloc(1, size ? size : 1);
}

void* zeroedRealloc(void* p, size_t oldSize, size_t newSize) {
    void* grown = std::realloc(p, newSize ? newSize : 1);
    if (grown && newSize > oldSize) std::memset(static_cast<uint8_t*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

} // namespace

#define STBI_MALLOC(size) zeroedAlloc(size)
#define STBI_REALLOC_SIZED(p, oldSize, newSize) zeroedRealloc(p, oldSize, newSize)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 65535
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace gfxImageFiles {
namespace detail {
namespace {

uint32_t crc32(const uint8_t* data, size_t size) {
    static const struct Table {
        uint32_t entry[256];
        Table() {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k)
                    c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entry[n] = c;
            }
        }
    } table;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table.entry[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t bigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// What the chunks say about the pixel data, gathered while they are checked.
struct PngChunks {
    const uint8_t* header = nullptr; // IHDR's 13 bytes, when IHDR is the first chunk
    size_t paletteEntries = 0;       // PLTE's, when it comes before the first IDAT
    bool headerless = false;         // a CgBI chunk: the stream is raw deflate, without zlib's header
    std::string compressed;          // every IDAT's data, in order
};

// stb reads PNG chunks without their checksums: every chunk up to IEND must be whole and match
// its checksum first.
bool checkPngChunks(const Bytes& file, PngChunks& chunks, std::string& reason) {
    size_t at = 8;
    bool seenData = false;
    for (bool first = true;; first = false) {
        if (!file.has(at, 12)) return refuse(reason, "the file ends inside a chunk");
        const uint32_t length = bigEndian32(file.at(at));
        if (length > 0x7FFFFFFFu || !file.has(at + 8, static_cast<size_t>(length) + 4))
            return refuse(reason, "the file ends inside a chunk");
        const uint8_t* type = file.at(at + 4);
        const uint8_t* data = file.at(at + 8);
        if (crc32(type, static_cast<size_t>(length) + 4) != bigEndian32(data + length))
            return refuse(reason, "a chunk does not match its checksum");
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        if (first && std::memcmp(type, "IHDR", 4) == 0 && length == 13) chunks.header = data;
        if (std::memcmp(type, "CgBI", 4) == 0) chunks.headerless = true;
        if (std::memcmp(type, "PLTE", 4) == 0 && !seenData) chunks.paletteEntries = length / 3;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            seenData = true;
            chunks.compressed.append(reinterpret_cast<const char*>(data), length);
        }
        at += 12 + static_cast<size_t>(length);
    }
}

// The pixel data's layout as IHDR gives it, once the decoder has found IHDR valid.
struct PngLayout {
    uint32_t width, height;
    unsigned depth;   // bits per sample
    unsigned samples; // per pixel in the stream: a palette index is one
    bool palette;
    bool interlaced;
    uint64_t bytesPerRow(uint64_t pixels) const { return (pixels * depth * samples + 7) / 8; }
};

PngLayout pngLayout(const uint8_t* ihdr) {
    PngLayout l;
    l.width = bigEndian32(ihdr), l.height = bigEndian32(ihdr + 4);
    l.depth = ihdr[8];
    const unsigned colour = ihdr[9];
    l.palette = colour == 3;
    l.samples = l.palette ? 1 : (colour & 2 ? 3 : 1) + (colour & 4 ? 1 : 0);
    l.interlaced = ihdr[12] == 1;
    return l;
}

// Adam7's seven passes, each a sub-image of every xStep-th column from xStart and every yStep-th
// row from yStart; a plain image is one pass of all of it.
struct PngPass {
    uint32_t width, height;
};

std::vector<PngPass> pngPasses(const PngLayout& l) {
    if (!l.interlaced) return {{l.width, l.height}};
    static const uint32_t xStart[7] = {0, 4, 0, 2, 0, 1, 0}, yStart[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t xStep[7] = {8, 8, 4, 4, 2, 2, 1}, yStep[7] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<PngPass> passes;
    for (int p = 0; p < 7; ++p) {
        const uint32_t w = l.width > xStart[p] ? (l.width - xStart[p] + xStep[p] - 1) / xStep[p] : 0;
        const uint32_t h = l.height > yStart[p] ? (l.height - yStart[p] + yStep[p] - 1) / yStep[p] : 0;
        if (w && h) passes.push_back({w, h}); // an empty pass has no rows, hence no filter bytes
    }
    return passes;
}

// The exact size of the inflated stream: every row of every pass, each behind its filter byte.
uint64_t pngInflatedBytes(const PngLayout& l) {
    uint64_t bytes = 0;
    for (const PngPass& pass : pngPasses(l))
        bytes += static_cast<uint64_t>(pass.height) * (1 + l.bytesPerRow(pass.width));
    return bytes;
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Whether every palette index of the inflated stream names one of `entries` colours. The stream
// is unfiltered here for the indices alone (a palette image's filter unit is one byte); a bad
// filter byte ends the look with true, for the decoder refuses the file itself then.
bool palettePixelsWithin(const uint8_t* raw, const PngLayout& l, size_t entries) {
    std::vector<uint8_t> prior, row;
    const unsigned depth = l.depth, mask = (1u << depth) - 1;
    for (const PngPass& pass : pngPasses(l)) {
        const size_t rowBytes = static_cast<size_t>(l.bytesPerRow(pass.width));
        prior.assign(rowBytes, 0);
        row.resize(rowBytes);
        for (uint32_t y = 0; y < pass.height; ++y) {
            const uint8_t filter = *raw++;
            if (filter > 4) return true;
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i ? row[i - 1] : 0, up = prior[i], upLeft = i ? prior[i - 1] : 0;
                const int predicted = filter == 1   ? left
                                      : filter == 2 ? up
                                      : filter == 3 ? (left + up) / 2
                                      : filter == 4 ? paeth(left, up, upLeft)
                                                    : 0;
                row[i] = static_cast<uint8_t>(raw[i] + predicted);
            }
            raw += rowBytes;
            // Indices are packed from the high bits of each byte; bits past the last pixel are
            // padding.
            for (uint32_t x = 0; x < pass.width; ++x) {
                const size_t bit = static_cast<size_t>(x) * depth;
                const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
                if (index >= entries) return false;
            }
            prior.swap(row);
        }
    }
    return true;
}

std::string stbReason() {
    const char* why = stbi_failure_reason();
    return why ? std::string("corrupt PNG (") + why + ")" : "corrupt PNG";
}

// The stream inflated once into exactly the room the header implies, so that one that would
// inflate past it (a few bytes of file may inflate to gigabytes) is refused before the memory for
// the excess is taken. The decoder inflates again for itself: it then needs no more. `whole` says
// whether the stream filled that room exactly; false is a refusal.
bool inflateWithinBound(const PngChunks& chunks, const PngLayout& layout, uint64_t inflated, bool& whole,
                        std::string& reason) {
    std::vector<uint8_t> raw(static_cast<size_t>(inflated));
    const char* compressed = chunks.compressed.data();
    const int compressedBytes = static_cast<int>(chunks.compressed.size());
    char* into = reinterpret_cast<char*>(raw.data());
    const int got =
        chunks.headerless
            ? stbi_zlib_decode_noheader_buffer(into, static_cast<int>(inflated), compressed, compressedBytes)
            : stbi_zlib_decode_buffer(into, static_cast<int>(inflated), compressed, compressedBytes);
    if (got < 0) {
        const char* why = stbi_failure_reason();
        if (why && std::strcmp(why, "output buffer limit") == 0)
            return refuse(reason, "its compressed pixels inflate past the size its header declares");
    }
    // A stream that is corrupt short of the bound is left to the decoder, which inflates it the
    // same way, so fails at the same point (within the bound), and says why in its own words.
    whole = got >= 0 && static_cast<uint64_t>(got) == inflated;
    // The decoder keeps a palette of 256 colours whose entries past PLTE's are undefined.
    if (layout.palette && whole && !palettePixelsWithin(raw.data(), layout, chunks.paletteEntries))
        return refuse(reason, "a pixel names a colour its palette does not have");
    return true;
}

// The decoder's pixels of 1 to 4 channels into the image: gray stays gray, the rest become red,
// green, blue, alpha.
void copyDecodedPixels(const stbi_uc* decodedPixels, int channels, Decoded& image) {
    const uint64_t pixels = static_cast<uint64_t>(image.width) * image.height;
    for (uint64_t i = 0; i < pixels; ++i) {
        const stbi_uc* in = decodedPixels + i * channels;
        uint8_t* out = image.pixels + i * image.bytesPerPixel;
        switch (channels) {
        case 1:
            out[0] = in[0];
            break;
        case 2:
            putRgba(out, in[0], in[0], in[0], in[1]);
            break;
        case 3:
            putRgba(out, in[0], in[1], in[2], 255);
            break;
        default:
            std::memcpy(out, in, 4);
            break;
        }
    }
}

} // namespace

bool decodePng(const Bytes& file, Decoded& image, std::string& reason) {
    if (file.size() > static_cast<size_t>(INT32_MAX)) return refuse(reason, "it is too large");
    PngChunks chunks;
    if (!checkPngChunks(file, chunks, reason)) return false;
    int width = 0, height = 0, channels = 0;
    // The header is judged whole (by the decoder) before anything is allocated for it.
    if (!stbi_info_from_memory(file.at(0), static_cast<int>(file.size()), &width, &height, &channels)) {
        reason = stbReason();
        return false;
    }
    if (!chunks.header) return refuse(reason, "corrupt PNG");
    const PngLayout layout = pngLayout(chunks.header);
    // The pixels at the file's sample size (a palette image's as the colours they name) are what
    // the limit counts; the inflated stream beside them is no larger, less its filter bytes.
    const uint64_t inflated = pngInflatedBytes(layout);
    const uint64_t decoded = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                             (layout.palette ? 4 : layout.samples) * (layout.depth == 16 ? 2 : 1);
    if (!withinLimit(width, height, decoded, reason)) return false;
    if (inflated > static_cast<uint64_t>(INT32_MAX)) return refuse(reason, "it is too large");
    bool whole = false;
    if (!inflateWithinBound(chunks, layout, inflated, whole, reason)) return false;
    std::string().swap(chunks.compressed);

    stbi_uc* decodedPixels =
        stbi_load_from_memory(file.at(0), static_cast<int>(file.size()), &width, &height, &channels, 0);
    if (!decodedPixels || !whole) {
        // (Pixels from a stream found short or corrupt above would be unchecked: never taken.)
        reason = decodedPixels ? "corrupt PNG" : stbReason();
        stbi_image_free(decodedPixels);
        return false;
    }
    if (channels < 1 || channels > 4 || !allocate(image, width, height, channels == 1 ? 1 : 4, reason)) {
        if (reason.empty()) reason = "corrupt PNG";
        stbi_image_free(decodedPixels);
        return false;
    }
    copyDecodedPixels(decodedPixels, channels, image);
    stbi_image_free(decodedPixels);
    return true;
}

} // namespace detail
} // namespace gfxImageFiles
