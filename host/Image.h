// The host's image: pixels in host memory, loaded from a file. Colour images hold four bytes per
// pixel (red, green, blue, alpha after loading; blue, green, red, alpha after
// convertToD3DByteOrdering); gray images hold one byte per pixel and serve as alpha layers.
#pragma once

#include "gfxExport.h"

#include <cstdint>

class MemoryMgr;

class ENGINE_API Image {
public:
    Image();
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Loads a PNG, TGA or BMP file, replacing what the image held: gray files as one byte per
    // pixel, every other kind as red, green, blue, alpha. 0 on failure (the image is then empty;
    // the reason is logged at level 1), also for an image of more than 2^26 pixels.
    ENGINE_ENTRY int loadImage(const char* path);
    // Puts colour pixels into blue, green, red, alpha byte order; does nothing for gray images or
    // when already done. Result not meaningful.
    ENGINE_ENTRY int convertToD3DByteOrdering();
    // Writes the image into locked surface memory whose rows are `pitch` bytes apart. copyTo16Bit
    // packs each channel into its mask (any 16-bit layout, contiguous masks); copyTo24Bit and
    // copyTo32Bit write blue, green, red (and 0 in the fourth byte of a 32-bit pixel).
    ENGINE_ENTRY void copyTo16Bit(void* destination, uint32_t pitch, uint16_t redMask, uint16_t grnMask,
                                  uint16_t bluMask) const;
    ENGINE_ENTRY void copyTo24Bit(void* destination, uint32_t pitch) const;
    ENGINE_ENTRY void copyTo32Bit(void* destination, uint32_t pitch) const;

    // Host side: an image made in memory (tests, generated assets) from rows packed top to bottom,
    // red, green, blue, alpha per pixel when bytesPerPixel is 4, gray when it is 1. False (and
    // the image left as it was) for other sizes, an empty size or refused memory.
    bool setPixels(const uint8_t* pixels, uint16_t width, uint16_t height, uint8_t bytesPerPixel);
    void clear();
    uint8_t bytesPerPixel() const { return _bytesPerPixel; }
    bool isD3DOrder() const { return _d3dOrder; }

    // Members the plug-in reads, in this order.
    uint8_t* _data;      // width x height pixels, rows top to bottom
    uint8_t _complement; // alpha layers built from this image hold 255 - v
    uint16_t _width;
    uint16_t _height;

private:
    bool _adopt(uint8_t* block, uint16_t width, uint16_t height, uint8_t bytesPerPixel);

    uint8_t _bytesPerPixel;
    bool _d3dOrder;
    MemoryMgr* _owner; // the manager _data came from (category MemoryMgr::kImageCategory)
};
