// BMP by a reader of its own, for stb's does not check its reads: it takes whatever is in its
// buffers when a file ends early.
#include "engine/gfxImageDecoders.h"

namespace gfxImageFiles {
namespace detail {
namespace {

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

constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

// What the headers say about the pixels, gathered while they are checked.
struct BmpLayout {
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0, height = 0;
    bool fromTop = false; // a negative height stores the rows from the top
    unsigned bits = 0;
    uint32_t compression = kRgb, colours = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha of 16- and 32-bit pixels
    size_t paletteOffset = 0;
    size_t paletteSize = 0; // entries, of 8 bits a pixel and fewer
    size_t entryBytes = 0;  // of a palette entry
};

// The file header and the fields of the image header that every kind of it has.
bool readBmpHeader(const Bytes& file, BmpLayout& l, std::string& reason) {
    if (!file.has(0, 18)) return refuse(reason, "the file ends inside its header");
    l.dataOffset = file.u32(10);
    l.headerSize = file.u32(14);
    if (l.headerSize != 12 && l.headerSize < 40) return refuse(reason, "its header is of an unknown kind");
    if (!file.has(14, l.headerSize)) return refuse(reason, "the file ends inside its header");
    if (l.headerSize == 12) {
        l.width = file.u16(18), l.height = file.u16(20), l.bits = file.u16(24);
    } else {
        l.width = static_cast<int32_t>(file.u32(18)), l.height = static_cast<int32_t>(file.u32(22)),
        l.bits = file.u16(28);
        l.compression = file.u32(30), l.colours = file.u32(46);
    }
    l.fromTop = l.height < 0;
    if (l.fromTop) l.height = -l.height;
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
        return refuse(reason, "its pixels are of an unknown depth");
    l.paletteOffset = 14 + l.headerSize;
    l.entryBytes = l.headerSize == 12 ? 3 : 4;
    return true;
}

// The channel masks: stored, or the defaults of 16 and 32 bits without compression.
bool readBmpMasks(const Bytes& file, BmpLayout& l, std::string& reason) {
    if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
        if (l.bits != 16 && l.bits != 32)
            return refuse(reason, "it has channel masks for a depth without them");
        const int maskCount = l.compression == kAlphaBitFields || l.headerSize >= 56 ? 4 : 3;
        // The masks follow a 40-byte header and are part of the longer ones.
        const size_t masksAt = 14 + 40;
        if (!file.has(masksAt, static_cast<size_t>(maskCount) * 4))
            return refuse(reason, "the file ends inside its header");
        for (int i = 0; i < maskCount; ++i)
            l.masks[i] = file.u32(masksAt + static_cast<size_t>(i) * 4);
        if (l.headerSize == 40)
            l.paletteOffset += static_cast<size_t>(l.compression == kAlphaBitFields ? 16 : 12);
        for (uint32_t mask : l.masks)
            if (!contiguous(mask)) return refuse(reason, "a channel mask is not contiguous");
    } else if (l.compression != kRgb) {
        return refuse(reason, "its compression is not supported");
    } else if (l.bits == 16) {
        l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
    } else if (l.bits == 32) {
        l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF, l.masks[3] = 0xFF000000;
    }
    return true;
}

bool checkBmpPalette(const Bytes& file, BmpLayout& l, std::string& reason) {
    if (l.bits > 8) return true;
    l.paletteSize = l.colours ? l.colours : static_cast<size_t>(1) << l.bits;
    if (l.paletteSize > 256) return refuse(reason, "its palette is larger than 256 colours");
    if (!file.has(l.paletteOffset, l.paletteSize * l.entryBytes))
        return refuse(reason, "the file ends inside its palette");
    return true;
}

// The rows into the image, bottom row first unless the layout says top; false, with the image
// discarded, at a palette index past the palette.
bool convertBmpPixels(const Bytes& file, const BmpLayout& l, size_t stride, Decoded& image,
                      std::string& reason) {
    const unsigned bits = l.bits;
    const BmpField red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
    bool anyAlpha = false;
    for (int64_t row = 0; row < l.height; ++row) {
        const uint8_t* in = file.at(l.dataOffset + static_cast<size_t>(row) * stride);
        uint8_t* out = image.pixels + static_cast<size_t>(l.fromTop ? row : l.height - 1 - row) *
                                          static_cast<size_t>(l.width) * 4;
        for (int64_t x = 0; x < l.width; ++x, out += 4) {
            if (bits <= 8) {
                const unsigned perByte = 8 / bits;
                const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x) % perByte);
                const size_t index = (in[static_cast<size_t>(x) / perByte] >> shift) & ((1u << bits) - 1);
                if (index >= l.paletteSize) {
                    discard(image);
                    return refuse(reason, "a pixel names a colour its palette does not have");
                }
                const uint8_t* entry = file.at(l.paletteOffset + index * l.entryBytes);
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
    if (bits == 32 && l.compression == kRgb && !anyAlpha)
        for (size_t i = 0; i < static_cast<size_t>(l.width) * static_cast<size_t>(l.height); ++i)
            image.pixels[i * 4 + 3] = 255;
    return true;
}

} // namespace

bool decodeBmp(const Bytes& file, Decoded& image, std::string& reason) {
    BmpLayout l;
    if (!readBmpHeader(file, l, reason) || !readBmpMasks(file, l, reason) ||
        !checkBmpPalette(file, l, reason))
        return false;
    if (l.width <= 0 || l.height <= 0) return refuse(reason, "it has no pixels");
    if (!withinLimit(l.width, l.height, static_cast<uint64_t>(l.width) * static_cast<uint64_t>(l.height) * 4,
                     reason))
        return false;
    // Rows are padded to 4 bytes; the last need not be.
    const size_t stride = ((static_cast<size_t>(l.width) * l.bits + 31) / 32) * 4;
    const size_t lastRow = (static_cast<size_t>(l.width) * l.bits + 7) / 8;
    if (!file.has(l.dataOffset, stride * static_cast<size_t>(l.height - 1) + lastRow))
        return refuse(reason, "the file ends before its pixels do");
    if (!allocate(image, l.width, l.height, 4, reason)) return false;
    return convertBmpPixels(file, l, stride, image, reason);
}

} // namespace detail
} // namespace gfxImageFiles
