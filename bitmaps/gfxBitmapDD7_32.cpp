/*
 * Passes depth 32 to the shared byte-wise pixel access; the MMX class also replaces one blend.
 */
#include "bitmaps/gfxBitmapDD7Formats.h"

void gfxBitmapDD7_32::getPixel(int x, int y, uint8_t* rgb) {
    _getBytePixel(x, y, rgb, kBitsPerPixel);
}

void gfxBitmapDD7_32::setPixel(int x, int y, const uint8_t* rgb) {
    _setBytePixel(x, y, rgb, kBitsPerPixel);
}

void gfxBitmapDD7_32MMX::blitAlphaLayer(int x, int y, int srcX, int srcY, int width, int height,
                                        uint8_t alpha) {
    // Bypasses _tableBlend, so the display's masks do not choose this kernel.
    _blend(gfxBlendOp::AlphaLayer, gfxAlphaLayerLanesKernel(), kBitsPerPixel,
           {x, y, srcX, srcY, width, height, nullptr, alpha});
}
