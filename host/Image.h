// The host's image: pixels in host memory, loaded from a file. What a host gives the plug-in: the
// four operations below and the four members it reads, in this order.
#pragma once

#include "gfxExport.h"

#include <cstdint>

class ENGINE_API Image {
public:
    // Loads the file: 0 on failure.
    ENGINE_ENTRY int loadImage(const char* path);
    // Puts the colour pixels into the order the copies below expect; called once before them.
    // Result not meaningful.
    ENGINE_ENTRY int convertToD3DByteOrdering();
    // Writes the image into locked surface memory whose rows are `pitch` bytes apart: copyTo16Bit
    // in the 16-bit layout of the three masks, copyTo24Bit and copyTo32Bit in 24-bit and 32-bit
    // pixels.
    ENGINE_ENTRY void copyTo16Bit(void* destination, uint32_t pitch, uint16_t redMask, uint16_t grnMask,
                                  uint16_t bluMask);
    ENGINE_ENTRY void copyTo24Bit(void* destination, uint32_t pitch);
    ENGINE_ENTRY void copyTo32Bit(void* destination, uint32_t pitch);

    // The pixels: for an image used as an alpha layer one byte per pixel, width x height of them,
    // rows from top to bottom.
    uint8_t* _data;
    // Not 0: an alpha layer built from this image holds 255 - v for each byte v.
    uint8_t _complement;
    uint16_t _width;
    uint16_t _height;
};
