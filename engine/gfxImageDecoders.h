// What the readers of the image file formats share: a file's bytes read only where they exist,
// the refusal with a reason, the decoded-size limit and the image's block. Internal to the image
// loader, whose decode() tells the formats apart by their content and hands the file to one
// reader. Each reader checks every byte it takes against the file's end before it takes it and,
// refusing, leaves nothing allocated.
#pragma once

#include "gfxImageFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfxImageFiles {
namespace detail {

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

bool refuse(std::string& reason, const char* text);
// Whether an image of width x height whose pixels take `bytes` while decoded may be decoded.
bool withinLimit(int64_t width, int64_t height, uint64_t bytes, std::string& reason);
// The image's block, once its size is known to be acceptable.
bool allocate(Decoded& image, int64_t width, int64_t height, uint8_t bytesPerPixel, std::string& reason);
void discard(Decoded& image);

inline void putRgba(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}

// The header's fields that decide how the rest reads.
struct TgaHeader {
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapDepth;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

// A file is taken for a format by its signature, a TGA (which has none) by a header that makes
// sense as a whole.
bool decodePng(const Bytes& file, Decoded& image, std::string& reason);
bool decodeBmp(const Bytes& file, Decoded& image, std::string& reason);
bool readTgaHeader(const Bytes& file, TgaHeader& h);
bool decodeTga(const Bytes& file, const TgaHeader& h, Decoded& image, std::string& reason);

} // namespace detail
} // namespace gfxImageFiles
