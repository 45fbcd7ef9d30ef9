// The host's image: files decoded by gfxImageFiles, pixels in the host's memory manager so that
// an image never freed shows up as outstanding memory.
#include "engine/gfxHostImage.h"

#include "engine/gfxHostMemory.h"
#include "engine/gfxHostRegistry.h"
#include "host/qoLogger.h"

#include "files/gfxFile.h"
#include "engine/gfxImageFiles.h"

#include <cstring>
#include <new>

namespace {

// A 16-bit channel field from its mask: the channel's top `bits` bits go to `shift` upwards.
struct Field {
    uint16_t mask;
    int shift;
    int bits;
};

// Counts the zero bits below the mask, then the run of ones above them: 0x07E0 gives shift 5 and
// bits 6. A zero mask returns early because the first loop would never meet a set bit.
Field fieldOf(uint16_t mask) {
    Field field{mask, 0, 0};
    if (!mask) return field;
    while (!((mask >> field.shift) & 1))
        ++field.shift;
    for (uint32_t rest = mask >> field.shift; rest & 1; rest >>= 1)
        ++field.bits;
    return field;
}

uint16_t pack(uint8_t channel, const Field& field) {
    if (field.bits == 0) return 0;
    // Narrow fields keep the channel's high bits: 255 in a 5-bit field is 255 >> 3 = 31, which a
    // shift of 11 turns into 0xF800. Fields wider than 8 bits get the channel at their top, with
    // zeros below.
    const uint32_t value =
        field.bits >= 8 ? static_cast<uint32_t>(channel) << (field.bits - 8) : channel >> (8 - field.bits);
    return static_cast<uint16_t>((value << field.shift) & field.mask);
}

bool destinationFits(const char* operation, const void* destination, uint32_t pitch, uint32_t rowBytes,
                     const uint8_t* data) {
    // An image without pixels is skipped silently; only a bad destination is logged.
    if (!data) return false;
    if (destination && pitch >= rowBytes) return true;
    qoLogger::log(2, "^CFF0000Image::%s^c: %s\n", operation,
                  destination ? "pitch shorter than a row" : "no destination");
    return false;
}

} // namespace

namespace {
GFX_HOST_REGISTRY(images)
} // namespace

// Image() value-initialises the boundary's members: no pixels, no complement, size 0 x 0.
gfxHostImage::gfxHostImage() : Image(), _bytesPerPixel(0), _d3dOrder(false), _owner(nullptr) {
    // The key is the address of the Image base, which is what of() is later asked about; the value
    // is the gfxHostImage address that of() casts back to.
    images().add(static_cast<Image*>(this), this);
}

gfxHostImage::~gfxHostImage() {
    // Unregistered first, so that of() no longer finds an object whose pixels are being released.
    images().remove(static_cast<Image*>(this));
    clear();
}

gfxHostImage* gfxHostImage::of(const Image* image) {
    return static_cast<gfxHostImage*>(images().find(image));
}

// Image's members look up the host object and forward to its member of the same name. The call
// goes through a gfxHostImage pointer, so it does not come back here. An image that is not
// registered yields 0.
int Image::loadImage(const char* path) {
    gfxHostImage* host = gfxHostImage::of(this);
    return host ? host->loadImage(path) : 0;
}

int Image::convertToD3DByteOrdering() {
    gfxHostImage* host = gfxHostImage::of(this);
    return host ? host->convertToD3DByteOrdering() : 0;
}

void Image::copyTo16Bit(void* destination, uint32_t pitch, uint16_t redMask, uint16_t grnMask,
                        uint16_t bluMask) {
    if (gfxHostImage* host = gfxHostImage::of(this))
        host->copyTo16Bit(destination, pitch, redMask, grnMask, bluMask);
}

void Image::copyTo24Bit(void* destination, uint32_t pitch) {
    if (gfxHostImage* host = gfxHostImage::of(this)) host->copyTo24Bit(destination, pitch);
}

void Image::copyTo32Bit(void* destination, uint32_t pitch) {
    if (gfxHostImage* host = gfxHostImage::of(this)) host->copyTo32Bit(destination, pitch);
}

void gfxHostImage::clear() {
    // The block goes back to the manager it came from, because g_MemoryPtr may have been replaced
    // since and another manager would reject it as unknown. _complement is left alone, so a caller
    // can set it before loadImage, which clears first.
    if (_data) _owner->free(gfxHostMemoryMgr::kImageCategory, _data);
    _data = nullptr;
    _width = _height = 0;
    _bytesPerPixel = 0;
    _d3dOrder = false;
    _owner = nullptr;
}

// Takes a block of width x height x bytesPerPixel bytes from g_MemoryPtr as the image's pixels.
bool gfxHostImage::_adopt(uint8_t* block, uint16_t width, uint16_t height, uint8_t bytesPerPixel) {
    // Must come before _owner is overwritten, as the old pixels belong to the old owner. It also
    // leaves _d3dOrder false, so new pixels count as red first.
    clear();
    _data = block;
    _owner = g_MemoryPtr;
    _width = width;
    _height = height;
    _bytesPerPixel = bytesPerPixel;
    return true;
}

// Copies the pixels before _adopt drops the old ones, so a refused call leaves the present image
// intact.
bool gfxHostImage::setPixels(const uint8_t* pixels, uint16_t width, uint16_t height, uint8_t bytesPerPixel) {
    if (!pixels || width == 0 || height == 0 || (bytesPerPixel != 1 && bytesPerPixel != 4)) return false;
    // Computed in 64 bits since alloc takes a 32-bit size: 65535 x 65535 x 4 is 17179344900, which
    // would otherwise wrap to a block too small for the copy.
    const uint64_t size = static_cast<uint64_t>(width) * height * bytesPerPixel;
    if (size > UINT32_MAX) return false;
    auto* block = static_cast<uint8_t*>(
        g_MemoryPtr->alloc(gfxHostMemoryMgr::kImageCategory, static_cast<uint32_t>(size)));
    if (!block) return false;
    std::memcpy(block, pixels, size);
    return _adopt(block, width, height, bytesPerPixel);
}

int gfxHostImage::loadImage(const char* path) {
    // Unlike setPixels, the old image is gone even when the path is null or the load fails.
    clear();
    if (!path) return 0;
    std::string reason;
    gfxImageFiles::Decoded decoded;
    bool loaded = false;
    // The plug-in calls this and knows no exceptions: refused memory is one more reason to fail.
    try {
        std::string file;
        const gfxFile::Status read = gfxFile::read(path, gfxImageFiles::kMaxFileBytes, file, &reason);
        if (read == gfxFile::Status::TooLarge)
            reason = "the file is larger than " + std::to_string(gfxImageFiles::kMaxFileBytes >> 20) + " MiB";
        else if (read == gfxFile::Status::Written)
            loaded = gfxImageFiles::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                           decoded, reason);
    } catch (const std::bad_alloc&) {
        loaded = false;
        // An empty reason makes the message below say "no memory" instead of text left by an
        // earlier step.
        reason.clear();
    }
    if (!loaded) {
        qoLogger::log(1, "Image::loadImage: cannot load %s: %s\n", path,
                      reason.empty() ? "no memory" : reason.c_str());
        return 0;
    }
    // The decoded block becomes this image's own here, to be released by clear().
    _adopt(decoded.pixels, decoded.width, decoded.height, decoded.bytesPerPixel);
    return 1;
}

int gfxHostImage::convertToD3DByteOrdering() {
    if (!_data) return 0;
    // One-byte pixels have no order to change, and a second swap would undo the first, so both
    // cases report success untouched.
    if (_bytesPerPixel != 4 || _d3dOrder) return 1;
    const uint64_t pixels = static_cast<uint64_t>(_width) * _height;
    for (uint64_t i = 0; i < pixels; ++i) {
        uint8_t* p = _data + i * 4;
        const uint8_t red = p[0];
        p[0] = p[2];
        p[2] = red;
    }
    // pixelAt reads this flag to find red and blue, so the copies give the same colours before and
    // after the conversion.
    _d3dOrder = true;
    return 1;
}

namespace {

// Blue, green and red of pixel i whatever the image's byte order.
struct Bgr {
    uint8_t b, g, r;
};

// A one-byte pixel is grey and repeats its value in all three channels. For four-byte pixels the
// fourth byte is not read.
inline Bgr pixelAt(const uint8_t* data, uint64_t i, uint8_t bytesPerPixel, bool d3dOrder) {
    if (bytesPerPixel == 1) return Bgr{data[i], data[i], data[i]};
    const uint8_t* p = data + i * 4;
    return d3dOrder ? Bgr{p[0], p[1], p[2]} : Bgr{p[2], p[1], p[0]};
}

// Every pixel of a width x height image into the rows of `destination`, `pitch` bytes apart and
// `outBytes` a pixel, each written by store(out, colour).
template <typename Store>
void convertRows(const uint8_t* data, uint32_t width, uint32_t height, uint8_t bytesPerPixel, bool d3dOrder,
                 void* destination, uint32_t pitch, uint32_t outBytes, Store store) {
    auto* row = static_cast<uint8_t*>(destination);
    // Source rows are packed without gaps while destination rows are pitch bytes apart, so padding
    // after each destination row is left untouched.
    for (uint32_t y = 0; y < height; ++y, row += pitch) {
        for (uint32_t x = 0; x < width; ++x)
            store(row + x * outBytes,
                  pixelAt(data, static_cast<uint64_t>(y) * width + x, bytesPerPixel, d3dOrder));
    }
}

} // namespace

void gfxHostImage::copyTo16Bit(void* destination, uint32_t pitch, uint16_t redMask, uint16_t grnMask,
                               uint16_t bluMask) const {
    if (!destinationFits("copyTo16Bit", destination, pitch, _width * 2u, _data)) return;
    // The masks are analysed once here rather than for each pixel.
    const Field red = fieldOf(redMask), grn = fieldOf(grnMask), blu = fieldOf(bluMask);
    convertRows(_data, _width, _height, _bytesPerPixel, _d3dOrder, destination, pitch, 2,
                [&](uint8_t* out, Bgr c) {
                    // With masks 0xF800, 0x07E0 and 0x001F, red 255, green 128 and blue 0 give
                    // 0xF800 | 0x0400 | 0 = 0xFC00.
                    const uint16_t value = pack(c.r, red) | pack(c.g, grn) | pack(c.b, blu);
                    // Copied bytewise because an arbitrary destination and pitch need not be
                    // aligned for a 16-bit store.
                    std::memcpy(out, &value, 2);
                });
}

void gfxHostImage::copyTo24Bit(void* destination, uint32_t pitch) const {
    if (!destinationFits("copyTo24Bit", destination, pitch, _width * 3u, _data)) return;
    convertRows(_data, _width, _height, _bytesPerPixel, _d3dOrder, destination, pitch, 3,
                [](uint8_t* out, Bgr c) { out[0] = c.b, out[1] = c.g, out[2] = c.r; });
}

void gfxHostImage::copyTo32Bit(void* destination, uint32_t pitch) const {
    if (!destinationFits("copyTo32Bit", destination, pitch, _width * 4u, _data)) return;
    // The fourth byte is written as 0; the source's own fourth byte is not carried over.
    convertRows(_data, _width, _height, _bytesPerPixel, _d3dOrder, destination, pitch, 4,
                [](uint8_t* out, Bgr c) { out[0] = c.b, out[1] = c.g, out[2] = c.r, out[3] = 0; });
}
