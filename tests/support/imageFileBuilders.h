// Image files written byte by byte, for the tests and fuzz targets that make their own: the
// headers of TGA and BMP files, whose pixels each caller appends as it needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace imageFiles {

inline void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v), s[at + 1] = char(v >> 8);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v), put16(s, at + 2, v >> 16);
}

// An 18-byte TGA header; a colour map of mapLength entries of mapDepth bits when mapLength is set.
inline std::string tgaHeader(int type, int width, int height, int depth, int descriptor, int mapLength = 0,
                             int mapDepth = 0) {
    std::string t(18, '\0');
    t[1] = char(mapLength ? 1 : 0);
    t[2] = char(type);
    put16(t, 5, uint32_t(mapLength));
    t[7] = char(mapDepth);
    put16(t, 12, uint32_t(width));
    put16(t, 14, uint32_t(height));
    t[16] = char(depth);
    t[17] = char(descriptor);
    return t;
}

// Bytes per row of a BMP's pixels, padding included.
inline size_t bmpStride(int width, int bits) {
    return ((size_t(width) * bits + 31) / 32) * 4;
}

// A BMP's headers (the 40-byte kind) sized for its pixel rows: 565 BI_BITFIELDS masks when `masks`,
// then `palette` entries left zero; the rows follow. A negative height means rows from the top.
inline std::string bmpHeader(int width, int height, int bits, bool masks, int palette) {
    const size_t offset = 54 + (masks ? 12 : 0) + size_t(palette) * 4;
    const size_t rows = size_t(height < 0 ? -height : height);
    std::string b(offset, '\0');
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, uint32_t(offset + bmpStride(width, bits) * rows));
    put32(b, 10, uint32_t(offset));
    put32(b, 14, 40);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bits));
    put32(b, 30, masks ? 3 : 0);
    put32(b, 46, uint32_t(palette));
    if (masks) put32(b, 54, 0xF800), put32(b, 58, 0x07E0), put32(b, 62, 0x001F);
    return b;
}

} // namespace imageFiles
