// Image files written byte by byte, for the tests and fuzz targets that make their own: the
// headers of TGA and BMP files, whose pixels each caller appends as it needs them, and whole PNG
// files of any layout (palettes, interlacing, every filter) with streams of any size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace imageFiles {

inline void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v), s[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v), put16(s, at + 2, v >> 16);
}

// An 18-byte TGA header; a colour map of mapLength entries of mapDepth bits when mapLength is set.
inline std::string tgaHeader(int type, int width, int height, int depth, int descriptor, int mapLength = 0,
                             int mapDepth = 0) {
    std::string t(18, '\0');
    t[1] = static_cast<char>(mapLength ? 1 : 0);
    t[2] = static_cast<char>(type);
    put16(t, 5, static_cast<uint32_t>(mapLength));
    t[7] = static_cast<char>(mapDepth);
    put16(t, 12, static_cast<uint32_t>(width));
    put16(t, 14, static_cast<uint32_t>(height));
    t[16] = static_cast<char>(depth);
    t[17] = static_cast<char>(descriptor);
    return t;
}

// Bytes per row of a BMP's pixels, padding included.
inline size_t bmpStride(int width, int bits) {
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

// A BMP's headers (the 40-byte kind) sized for its pixel rows: 565 BI_BITFIELDS masks when `masks`,
// then `palette` entries left zero; the rows follow. A negative height means rows from the top.
inline std::string bmpHeader(int width, int height, int bits, bool masks, int palette) {
    const size_t offset = 54 + (masks ? 12 : 0) + static_cast<size_t>(palette) * 4;
    const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
    std::string b(offset, '\0');
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(offset + bmpStride(width, bits) * rows));
    put32(b, 10, static_cast<uint32_t>(offset));
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<uint32_t>(bits));
    put32(b, 30, masks ? 3 : 0);
    put32(b, 46, static_cast<uint32_t>(palette));
    if (masks) put32(b, 54, 0xF800), put32(b, 58, 0x07E0), put32(b, 62, 0x001F);
    return b;
}

// ---- PNG ---------------------------------------------------------------------------------------

inline uint32_t pngCrc(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline std::string bigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// A chunk with its length and a checksum that matches.
inline std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(pngCrc(type + data));
}

inline std::string zlibTrailer(const std::string& data) {
    uint32_t a = 1, b = 0;
    for (char ch : data)
        a = (a + static_cast<uint8_t>(ch)) % 65521, b = (b + a) % 65521;
    return bigEndian(b << 16 | a);
}

// A zlib stream holding `data` in stored (uncompressed) blocks.
inline std::string zlibStored(const std::string& data) {
    std::string z = "\x78\x01";
    size_t at = 0;
    do {
        const size_t n = data.size() - at < 65535 ? data.size() - at : 65535;
        z += static_cast<char>(at + n == data.size() ? 1 : 0);
        z += static_cast<char>(n), z += static_cast<char>(n >> 8), z += static_cast<char>(~n),
            z += static_cast<char>(~n >> 8);
        z += data.substr(at, n);
        at += n;
    } while (at < data.size());
    return z + zlibTrailer(data);
}

// A zlib stream of `head` followed by `zeros` zero bytes, the zeros at about 160 to 1 (runs of
// 258 copied from one byte back): a few kilobytes inflating to megabytes.
inline std::string zlibWithZeros(const std::string& head, size_t zeros) {
    std::string z = "\x78\x01";
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t value, int n) { // deflate's bit order: least significant first
        bits |= value << count, count += n;
        for (; count >= 8; count -= 8, bits >>= 8)
            z += static_cast<char>(bits);
    };
    auto code = [&](uint32_t value, int n) { // Huffman codes: most significant bit first
        for (int i = n - 1; i >= 0; --i)
            put((value >> i) & 1, 1);
    };
    auto literal = [&](uint8_t v) { v < 144 ? code(0x30 + v, 8) : code(0x190 + (v - 144), 9); };
    put(1, 1), put(1, 2); // the final block, fixed codes
    std::string data = head;
    for (char ch : head)
        literal(static_cast<uint8_t>(ch));
    if (zeros) literal(0), --zeros, data += '\0';
    for (; zeros >= 258; zeros -= 258)
        code(0xC5, 8), code(0, 5); // length 258 (symbol 285), distance 1
    for (; zeros; --zeros)
        literal(0);
    code(0, 7); // end of block
    if (count) z += static_cast<char>(bits);
    // The trailer's checksum over the whole inflated data, counted without building it.
    uint32_t a = 1, b = 0;
    for (char ch : data)
        a = (a + static_cast<uint8_t>(ch)) % 65521, b = (b + a) % 65521;
    return z + bigEndian(b << 16 | a);
}

// The layout of a PNG's pixel data.
struct PngLayout {
    uint32_t width, height;
    int depth;  // bits per sample: 1, 2, 4, 8, 16
    int colour; // 0 gray, 2 rgb, 3 palette, 4 gray and alpha, 6 rgba
    bool interlaced = false;
    int samples() const { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }
};

// The filtered rows of an image whose sample s of pixel (x, y) is value(x, y, s), pass by pass
// when interlaced; row r of each pass uses filter r % 5, so that every filter appears.
inline std::string pngRows(const PngLayout& l,
                           const std::function<uint32_t(uint32_t, uint32_t, int)>& value) {
    static const uint32_t xs[7] = {0, 4, 0, 2, 0, 1, 0}, ys[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    const int bitsPerPixel = l.depth * l.samples(), unit = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
    std::string out;
    for (int p = 0; p < (l.interlaced ? 7 : 1); ++p) {
        const uint32_t x0 = l.interlaced ? xs[p] : 0, y0 = l.interlaced ? ys[p] : 0;
        const uint32_t sx = l.interlaced ? dx[p] : 1, sy = l.interlaced ? dy[p] : 1;
        const uint32_t w = l.width > x0 ? (l.width - x0 + sx - 1) / sx : 0;
        const uint32_t h = l.height > y0 ? (l.height - y0 + sy - 1) / sy : 0;
        if (!w || !h) continue;
        const size_t rowBytes = (static_cast<size_t>(w) * bitsPerPixel + 7) / 8;
        std::vector<uint8_t> prior(rowBytes, 0), row(rowBytes);
        for (uint32_t r = 0; r < h; ++r) {
            std::fill(row.begin(), row.end(), 0);
            for (uint32_t c = 0; c < w; ++c)
                for (int s = 0; s < l.samples(); ++s) {
                    const uint32_t v = value(x0 + c * sx, y0 + r * sy, s);
                    const size_t bit = (static_cast<size_t>(c) * l.samples() + static_cast<size_t>(s)) *
                                       static_cast<size_t>(l.depth);
                    if (l.depth == 16)
                        row[bit / 8] = static_cast<uint8_t>(v >> 8),
                                  row[bit / 8 + 1] = static_cast<uint8_t>(v);
                    else
                        row[bit / 8] |= static_cast<uint8_t>(v << (8 - l.depth - bit % 8));
                }
            const int filter = static_cast<int>(r % 5);
            out += static_cast<char>(filter);
            for (size_t i = 0; i < rowBytes; ++i) {
                const int a = i >= static_cast<size_t>(unit) ? row[i - unit] : 0, b = prior[i];
                const int c = i >= static_cast<size_t>(unit) ? prior[i - unit] : 0;
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                const int predicted = filter == 1   ? a
                                      : filter == 2 ? b
                                      : filter == 3 ? (a + b) / 2
                                      : filter == 4 ? paeth
                                                    : 0;
                out += static_cast<char>(row[i] - predicted);
            }
            prior = row;
        }
    }
    return out;
}

// A whole PNG: the header of `l`, then `chunks` (PLTE, tRNS: already framed by pngChunk), then
// one IDAT of `stream`, then IEND.
inline std::string pngFile(const PngLayout& l, const std::string& chunks, const std::string& stream) {
    std::string header = bigEndian(l.width) + bigEndian(l.height);
    header += static_cast<char>(l.depth), header += static_cast<char>(l.colour), header += '\0',
        header += '\0';
    header += static_cast<char>(l.interlaced ? 1 : 0);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + chunks +
           pngChunk("IDAT", stream) + pngChunk("IEND", "");
}

} // namespace imageFiles
