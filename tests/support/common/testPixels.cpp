/*
 * Gives the pixel size of each layout and moves pixels between memory and integers byte by byte,
 * so neither alignment nor the machine's byte order matters.
 */
#include "testPixels.h"

int bytesPerPixel(gfxPixelLayout layout) {
    switch (layout) {
    case gfxPixelLayout::Rgb16:
    case gfxPixelLayout::Rgb565:
    case gfxPixelLayout::Rgb555:
        return 2;
    case gfxPixelLayout::Rgb24:
        return 3;
    default:
        // Every value not listed above counts as four bytes.
        return 4;
    }
}

uint32_t loadPixel(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void storePixel(uint8_t* p, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
