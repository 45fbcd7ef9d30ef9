// TGA by a reader of its own, for stb's does not check its reads: it takes whatever is in its
// buffers when a file ends early.
#include "engine/gfxImageDecoders.h"

#include <cstring>

namespace gfxImageFiles {
namespace detail {
namespace {

// A 5-bit field widened to 8 bits, so that 31 becomes 255.
uint8_t widen5(uint32_t v) {
    v &= 31;
    return static_cast<uint8_t>(v << 3 | v >> 2);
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

} // namespace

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

} // namespace detail
} // namespace gfxImageFiles
