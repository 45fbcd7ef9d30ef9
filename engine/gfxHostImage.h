// The reference host's image: the boundary's Image (host/Image.h) with what the host keeps beside
// the four members a plug-in reads. Colour images hold four bytes per pixel (red, green, blue,
// alpha after loading; blue, green, red, alpha after convertToD3DByteOrdering); gray images hold
// one byte per pixel and serve as alpha layers. The host hands a plug-in only images of this kind;
// the boundary's operations on any other Image do nothing and report failure.
#pragma once

#include "../host/Image.h"

#include <cstdint>

class MemoryMgr;

class ENGINE_API gfxHostImage : public Image {
public:
    gfxHostImage();
    ~gfxHostImage();
    gfxHostImage(const gfxHostImage&) = delete;
    gfxHostImage& operator=(const gfxHostImage&) = delete;

    // The host image behind an Image, or null when it is not one of the host's.
    static gfxHostImage* of(const Image* image);

    // Loads a PNG, TGA or BMP file, replacing what the image held: gray files as one byte per
    // pixel, every other kind as red, green, blue, alpha. 0 on failure (the image is then empty;
    // the reason is logged at level 1), also for an image of more than 2^26 pixels.
    int loadImage(const char* path);
    // Puts colour pixels into blue, green, red, alpha byte order; does nothing for gray images or
    // when already done. Result not meaningful.
    int convertToD3DByteOrdering();
    // Writes the image into locked surface memory whose rows are `pitch` bytes apart. copyTo16Bit
    // packs each channel into its mask (any 16-bit layout, contiguous masks); copyTo24Bit and
    // copyTo32Bit write blue, green, red (and 0 in the fourth byte of a 32-bit pixel).
    void copyTo16Bit(void* destination, uint32_t pitch, uint16_t redMask, uint16_t grnMask,
                     uint16_t bluMask) const;
    void copyTo24Bit(void* destination, uint32_t pitch) const;
    void copyTo32Bit(void* destination, uint32_t pitch) const;

    // An image made in memory (tests, generated assets) from rows packed top to bottom, red,
    // green, blue, alpha per pixel when bytesPerPixel is 4, gray when it is 1. False (and the
    // image left as it was) for other sizes, an empty size or refused memory.
    bool setPixels(const uint8_t* pixels, uint16_t width, uint16_t height, uint8_t bytesPerPixel);
    void clear();
    uint8_t bytesPerPixel() const { return _bytesPerPixel; }
    bool isD3DOrder() const { return _d3dOrder; }

private:
    bool _adopt(uint8_t* block, uint16_t width, uint16_t height, uint8_t bytesPerPixel);

    uint8_t _bytesPerPixel;
    bool _d3dOrder;
    MemoryMgr* _owner; // the manager _data came from (category gfxHostMemoryMgr::kImageCategory)
};
