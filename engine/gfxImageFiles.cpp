// PNG through stb_image, whose PNG reader checks its reads against the end of its input, once the
// chunks have been checked whole and against their checksums here, the stream has been inflated
// within the size its header implies, and a palette image's every index has been found in its
// palette. (A maintained decoder with bounded inflation would need a library that the Windows
// cross-builds of the host do not have; these three checks are what stb lacks.) TGA and BMP by the readers
// below, for stb's do not check their reads: they take whatever is in their buffers when a file
// ends early. Each reader here checks every byte it takes against the file's end before it takes
// it.
#include "engine/gfxImageFiles.h"

#include "engine/gfxHostMemory.h"

#include <algorithm>
#include <atomic>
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
namespace {

// A file's bytes, read only where they exist.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : _data(data), _size(size) {}
    bool has(size_t offset, size_t count) const { return offset <= _size && count <= _size - offset; }
    uint8_t u8(size_t at) const { return _data[at]; }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(_data[at] | _data[at + 1] << 8); }
    uint32_t u32(size_t at) const {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    }
    const uint8_t* at(size_t offset) const { return _data + offset; }
    size_t size() const { return _size; }

private:
    const uint8_t* _data;
    size_t _size;
};

bool refuse(std::string& reason, const char* text) {
    reason = text;
    return false;
}

std::atomic<uint64_t> g_maxDecodedBytes{kDefaultMaxDecodedBytes};

// Whether an image of width x height whose pixels take `bytes` while decoded may be decoded.
bool withinLimit(int64_t width, int64_t height, uint64_t bytes, std::string& reason) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width > UINT16_MAX || height > UINT16_MAX) {
        reason = "it is too large (" + size + ")";
        return false;
    }
    const uint64_t limit = g_maxDecodedBytes.load(std::memory_order_relaxed);
    if (bytes <= limit) return true;
    reason = "it is too large (" + size + ": its pixels take " + std::to_string(bytes) +
             " bytes decoded, more than the " + std::to_string(limit) + " allowed)";
    return false;
}

// The image's block, once its size is known to be acceptable.
bool allocate(Decoded& image, int64_t width, int64_t height, uint8_t bytesPerPixel, std::string& reason) {
    if (width <= 0 || height <= 0) return refuse(reason, "it has no pixels");
    if (!withinLimit(width, height,
                     static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel, reason))
        return false;
    const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel;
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
    image = Decoded();
}

void putRgba(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}

// A 5-bit field widened to 8 bits, so that 31 becomes 255.
uint8_t widen5(uint32_t v) {
    v &= 31;
    return static_cast<uint8_t>(v << 3 | v >> 2);
}

// ---- PNG ---------------------------------------------------------------------------------------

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

    // The stream inflated once into exactly the room the header implies, so that one that would
    // inflate past it (a few bytes of file may inflate to gigabytes) is refused before the memory
    // for the excess is taken. The decoder inflates again for itself: it then needs no more.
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
    const bool whole = got >= 0 && static_cast<uint64_t>(got) == inflated;
    // The decoder keeps a palette of 256 colours whose entries past PLTE's are undefined.
    if (layout.palette && whole && !palettePixelsWithin(raw.data(), layout, chunks.paletteEntries))
        return refuse(reason, "a pixel names a colour its palette does not have");
    std::vector<uint8_t>().swap(raw);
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
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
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
    stbi_image_free(decodedPixels);
    return true;
}

// ---- TGA ---------------------------------------------------------------------------------------

// The header's fields that decide how the rest reads.
struct TgaHeader {
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapDepth;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

// A TGA has no signature: the header must make sense as a whole to be taken for one.
bool readTgaHeader(const Bytes& file, TgaHeader& h) {
    if (!file.has(0, 18)) return false;
    h = TgaHeader{file.u8(0), file.u8(1),   file.u8(2),   file.u16(3), file.u16(5),
                  file.u8(7), file.u16(12), file.u16(14), file.u8(16), file.u8(17)};
    const int type = h.imageType & ~8;
    if (h.mapType > 1 || (h.imageType != type && h.imageType != type + 8) || type < 1 || type > 3)
        return false;
    if (h.mapType == 1 && h.mapDepth != 15 && h.mapDepth != 16 && h.mapDepth != 24 && h.mapDepth != 32)
        return false;
    if (type == 1) return h.mapType == 1 && (h.depth == 8 || h.depth == 16);
    if (type == 2) return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    return h.depth == 8 || h.depth == 16;
}

// One stored pixel (a colour or a map entry) of `depth` bits at p, as red, green, blue, alpha.
void tgaColour(const uint8_t* p, int depth, bool gray, uint8_t* out) {
    if (gray) {
        putRgba(out, p[0], p[0], p[0], depth == 16 ? p[1] : 255);
    } else if (depth <= 16) {
        const uint32_t v = static_cast<uint32_t>(p[0] | p[1] << 8);
        putRgba(out, widen5(v >> 10), widen5(v >> 5), widen5(v), 255);
    } else {
        putRgba(out, p[2], p[1], p[0], depth == 32 ? p[3] : 255);
    }
}

bool decodeTga(const Bytes& file, const TgaHeader& h, Decoded& image, std::string& reason) {
    const int type = h.imageType & ~8;
    const bool rle = h.imageType & 8;
    const bool gray = type == 3;
    const size_t mapEntryBytes = static_cast<size_t>(h.mapDepth + 7) / 8;
    const size_t mapOffset = 18 + static_cast<size_t>(h.idLength);
    const size_t mapBytes = h.mapType == 1 ? static_cast<size_t>(h.mapLength) * mapEntryBytes : 0;
    if (!file.has(mapOffset, mapBytes)) return refuse(reason, "the file ends inside its colour map");
    if (type == 1 && h.mapLength == 0) return refuse(reason, "its colour map is empty");
    const size_t pixelBytes = static_cast<size_t>(h.depth + 7) / 8;
    // Gray of 8 bits stays one byte a pixel; everything else becomes red, green, blue, alpha.
    const uint8_t outBytes = gray && h.depth == 8 ? 1 : 4;
    // The least the pixels can take (runs of 128 when compressed), judged before the image's memory
    // is taken, so that a few bytes of header cannot claim a large block.
    const uint64_t count64 = static_cast<uint64_t>(h.width) * h.height;
    const uint64_t least = rle ? (count64 + 127) / 128 * (1 + pixelBytes) : count64 * pixelBytes;
    if (count64 > 0 && count64 * outBytes <= maxDecodedBytes() &&
        !file.has(mapOffset + mapBytes, static_cast<size_t>(least)))
        return refuse(reason, "the file ends before its pixels do");
    if (!allocate(image, h.width, h.height, outBytes, reason)) return false;

    // Pixels come in rows from the bottom unless the descriptor says top, from the left unless it
    // says right.
    const bool fromTop = h.descriptor & 0x20, fromRight = h.descriptor & 0x10;
    const size_t count = static_cast<size_t>(h.width) * h.height;
    size_t at = mapOffset + mapBytes;
    size_t repeat = 0;  // pixels still to come from the run's one stored pixel
    size_t literal = 0; // stored pixels still to come in a raw packet
    const uint8_t* stored = nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (!rle) {
            if (!file.has(at, pixelBytes)) break;
            stored = file.at(at);
            at += pixelBytes;
        } else if (repeat > 0) {
            --repeat;
        } else {
            if (literal == 0) {
                if (!file.has(at, 1)) break;
                const uint8_t packet = file.u8(at++);
                (packet & 0x80 ? repeat : literal) = static_cast<size_t>(packet & 0x7f) + 1;
                if (repeat) literal = 1, --repeat;
            }
            if (!file.has(at, pixelBytes)) break;
            stored = file.at(at);
            at += pixelBytes;
            --literal;
        }
        uint8_t colour[4];
        if (type == 1) {
            const uint32_t index =
                h.depth == 8 ? stored[0] : static_cast<uint32_t>(stored[0] | stored[1] << 8);
            if (index < h.mapFirst || index - h.mapFirst >= h.mapLength) {
                discard(image);
                return refuse(reason, "a pixel names a colour its map does not have");
            }
            tgaColour(file.at(mapOffset + (index - h.mapFirst) * mapEntryBytes), h.mapDepth, false, colour);
        } else {
            tgaColour(stored, h.depth, gray, colour);
        }
        const size_t row = i / h.width, column = i % h.width;
        const size_t y = fromTop ? row : h.height - 1 - row, x = fromRight ? h.width - 1 - column : column;
        uint8_t* out = image.pixels + (y * h.width + x) * outBytes;
        if (outBytes == 1)
            out[0] = colour[0];
        else
            std::memcpy(out, colour, 4);
        if (i + 1 == count) return true;
    }
    discard(image);
    return refuse(reason, "the file ends before its pixels do");
}

// ---- BMP ---------------------------------------------------------------------------------------

// A channel of a 16- or 32-bit pixel by its mask.
struct BmpField {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t maximum = 0; // the field's largest value

    explicit BmpField(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1))
            ++shift;
        maximum = m >> shift;
    }
    uint8_t of(uint32_t pixel, uint8_t absent) const {
        if (!mask) return absent;
        return static_cast<uint8_t>((static_cast<uint64_t>((pixel & mask) >> shift) * 255 + maximum / 2) /
                                    maximum);
    }
};

bool contiguous(uint32_t mask) {
    if (!mask) return true;
    while (!(mask & 1))
        mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

bool decodeBmp(const Bytes& file, Decoded& image, std::string& reason) {
    if (!file.has(0, 18)) return refuse(reason, "the file ends inside its header");
    const uint32_t dataOffset = file.u32(10);
    const uint32_t headerSize = file.u32(14);
    if (headerSize != 12 && headerSize < 40) return refuse(reason, "its header is of an unknown kind");
    if (!file.has(14, headerSize)) return refuse(reason, "the file ends inside its header");
    int64_t width, height;
    unsigned bits;
    uint32_t compression = 0, colours = 0;
    if (headerSize == 12) {
        width = file.u16(18), height = file.u16(20), bits = file.u16(24);
    } else {
        width = static_cast<int32_t>(file.u32(18)), height = static_cast<int32_t>(file.u32(22)),
        bits = file.u16(28);
        compression = file.u32(30), colours = file.u32(46);
    }
    // A negative height stores the rows from the top.
    const bool fromTop = height < 0;
    if (fromTop) height = -height;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse(reason, "its pixels are of an unknown depth");
    constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t paletteOffset = 14 + headerSize;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        if (bits != 16 && bits != 32) return refuse(reason, "it has channel masks for a depth without them");
        const int maskCount = compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
        // The masks follow a 40-byte header and are part of the longer ones.
        const size_t masksAt = 14 + 40;
        if (!file.has(masksAt, static_cast<size_t>(maskCount) * 4))
            return refuse(reason, "the file ends inside its header");
        for (int i = 0; i < maskCount; ++i)
            masks[i] = file.u32(masksAt + static_cast<size_t>(i) * 4);
        if (headerSize == 40) paletteOffset += static_cast<size_t>(compression == kAlphaBitFields ? 16 : 12);
        for (uint32_t mask : masks)
            if (!contiguous(mask)) return refuse(reason, "a channel mask is not contiguous");
    } else if (compression != kRgb) {
        return refuse(reason, "its compression is not supported");
    } else if (bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;
    }

    const size_t entryBytes = headerSize == 12 ? 3 : 4;
    size_t paletteSize = 0;
    if (bits <= 8) {
        paletteSize = colours ? colours : static_cast<size_t>(1) << bits;
        if (paletteSize > 256) return refuse(reason, "its palette is larger than 256 colours");
        if (!file.has(paletteOffset, paletteSize * entryBytes))
            return refuse(reason, "the file ends inside its palette");
    }
    if (width <= 0 || height <= 0) return refuse(reason, "it has no pixels");
    if (!withinLimit(width, height, static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4, reason))
        return false;
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t lastRow = (static_cast<size_t>(width) * bits + 7) / 8;
    if (!file.has(dataOffset, stride * static_cast<size_t>(height - 1) + lastRow))
        return refuse(reason, "the file ends before its pixels do");
    if (!allocate(image, width, height, 4, reason)) return false;

    const BmpField red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    bool anyAlpha = false;
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* in = file.at(dataOffset + static_cast<size_t>(row) * stride);
        uint8_t* out = image.pixels +
                       static_cast<size_t>(fromTop ? row : height - 1 - row) * static_cast<size_t>(width) * 4;
        for (int64_t x = 0; x < width; ++x, out += 4) {
            if (bits <= 8) {
                const unsigned perByte = 8 / bits;
                const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x) % perByte);
                const size_t index = (in[static_cast<size_t>(x) / perByte] >> shift) & ((1u << bits) - 1);
                if (index >= paletteSize) {
                    discard(image);
                    return refuse(reason, "a pixel names a colour its palette does not have");
                }
                const uint8_t* entry = file.at(paletteOffset + index * entryBytes);
                putRgba(out, entry[2], entry[1], entry[0], 255);
            } else if (bits == 24) {
                const uint8_t* p = in + static_cast<size_t>(x) * 3;
                putRgba(out, p[2], p[1], p[0], 255);
            } else {
                const uint8_t* p = in + static_cast<size_t>(x) * (bits / 8);
                const uint32_t v = bits == 16 ? static_cast<uint32_t>(p[0] | p[1] << 8)
                                              : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                                                      static_cast<uint32_t>(p[3]) << 24);
                const uint8_t a = alpha.of(v, 255);
                anyAlpha = anyAlpha || a != 0;
                putRgba(out, red.of(v, 0), green.of(v, 0), blue.of(v, 0), a);
            }
        }
    }
    // Writers that leave the fourth byte of plain 32-bit pixels at 0 mean them opaque.
    if (bits == 32 && compression == kRgb && !anyAlpha)
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i)
            image.pixels[i * 4 + 3] = 255;
    return true;
}

} // namespace

void setMaxDecodedBytes(uint64_t bytes) {
    g_maxDecodedBytes.store(bytes ? bytes : kDefaultMaxDecodedBytes, std::memory_order_relaxed);
}

uint64_t maxDecodedBytes() {
    return g_maxDecodedBytes.load(std::memory_order_relaxed);
}

bool decode(const uint8_t* data, size_t size, Decoded& image, std::string& reason) {
    image = Decoded();
    const Bytes file(data, size);
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.has(0, 8) && std::memcmp(data, kPngSignature, 8) == 0) return decodePng(file, image, reason);
    if (file.has(0, 2) && data[0] == 'B' && data[1] == 'M') return decodeBmp(file, image, reason);
    TgaHeader header;
    if (readTgaHeader(file, header)) return decodeTga(file, header, image, reason);
    return refuse(reason, size == 0 ? "the file is empty" : "it is not a PNG, TGA or BMP file");
}

} // namespace gfxImageFiles
