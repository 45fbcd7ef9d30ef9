#include "bitmaps/gfxBitmapDD7Formats.h"

void gfxBitmapDD7_32::blitAlpha(int x, int y, int srcX, int srcY, int width, int height, uint8_t alpha) {
    _blend(gfxBlendOp::Alpha, _tableKernel(gfxBlendOp::Alpha, kBitsPerPixel), kBitsPerPixel,
           {x, y, srcX, srcY, width, height, nullptr, alpha});
}

void gfxBitmapDD7_32::blitAlphaLayer(int x, int y, int srcX, int srcY, int width, int height, uint8_t alpha) {
    _blend(gfxBlendOp::AlphaLayer, _tableKernel(gfxBlendOp::AlphaLayer, kBitsPerPixel), kBitsPerPixel,
           {x, y, srcX, srcY, width, height, nullptr, alpha});
}

void gfxBitmapDD7_32::blitTinted(int x, int y, int srcX, int srcY, int width, int height, const uint8_t* tint,
                                 uint8_t alpha) {
    _blend(gfxBlendOp::Tinted, _tableKernel(gfxBlendOp::Tinted, kBitsPerPixel), kBitsPerPixel,
           {x, y, srcX, srcY, width, height, tint, alpha});
}

void gfxBitmapDD7_32::blitTintedAlphaLayer(int x, int y, int srcX, int srcY, int width, int height,
                                           const uint8_t* tint, uint8_t alpha) {
    _blend(gfxBlendOp::TintedAlphaLayer, _tableKernel(gfxBlendOp::TintedAlphaLayer, kBitsPerPixel),
           kBitsPerPixel, {x, y, srcX, srcY, width, height, tint, alpha});
}

void gfxBitmapDD7_32::getPixel(int x, int y, uint8_t* rgb) {
    _getBytePixel(x, y, rgb, kBitsPerPixel);
}

void gfxBitmapDD7_32::setPixel(int x, int y, const uint8_t* rgb) {
    _setBytePixel(x, y, rgb, kBitsPerPixel);
}

void gfxBitmapDD7_32MMX::blitAlphaLayer(int x, int y, int srcX, int srcY, int width, int height,
                                        uint8_t alpha) {
    _blend(gfxBlendOp::AlphaLayer, gfxAlphaLayerLanesKernel(), kBitsPerPixel,
           {x, y, srcX, srcY, width, height, nullptr, alpha});
}
