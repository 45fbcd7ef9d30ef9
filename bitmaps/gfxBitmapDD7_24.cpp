/*
 * Passes depth 24 to the base class's byte-wise pixel access, blue first.
 */
#include "bitmaps/gfxBitmapDD7Formats.h"

void gfxBitmapDD7_24::getPixel(int x, int y, uint8_t* rgb) {
    _getBytePixel(x, y, rgb, kBitsPerPixel);
}

void gfxBitmapDD7_24::setPixel(int x, int y, const uint8_t* rgb) {
    _setBytePixel(x, y, rgb, kBitsPerPixel);
}
