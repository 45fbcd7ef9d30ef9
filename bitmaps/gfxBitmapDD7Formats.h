// The four concrete bitmap classes, one per pixel format the display can have. They add no state:
// each binds the four blend slots to the kernels of its format and reads and writes single pixels
// of its locked surface. createBitmap picks the class once; nothing changes it afterwards.
#pragma once

#include "bitmaps/gfxBitmapDD7.h"

// The four blend slots at one depth, each bound to the kernel that the table holds for the
// display's layout; the concrete classes below add their pixel access.
template <int32_t Bits> class gfxBitmapDD7Blends : public gfxBitmapDD7 {
public:
    static constexpr int32_t kBitsPerPixel = Bits;

    void blitAlpha(int x, int y, int srcX, int srcY, int width, int height, uint8_t alpha) override {
        _tableBlend(gfxBlendOp::Alpha, {x, y, srcX, srcY, width, height, nullptr, alpha});
    }
    void blitAlphaLayer(int x, int y, int srcX, int srcY, int width, int height, uint8_t alpha) override {
        _tableBlend(gfxBlendOp::AlphaLayer, {x, y, srcX, srcY, width, height, nullptr, alpha});
    }
    void blitTinted(int x, int y, int srcX, int srcY, int width, int height, const uint8_t* tint,
                    uint8_t alpha) override {
        _tableBlend(gfxBlendOp::Tinted, {x, y, srcX, srcY, width, height, tint, alpha});
    }
    void blitTintedAlphaLayer(int x, int y, int srcX, int srcY, int width, int height, const uint8_t* tint,
                              uint8_t alpha) override {
        _tableBlend(gfxBlendOp::TintedAlphaLayer, {x, y, srcX, srcY, width, height, tint, alpha});
    }

protected:
    void _tableBlend(gfxBlendOp op, const _blendRequest& request) {
        _blend(op, _tableKernel(op, Bits), Bits, request);
    }
};

// 16-bit surfaces with any channel masks; pixel access by the device's masks, shifts and widths.
class gfxBitmapDD7_16 : public gfxBitmapDD7Blends<16> {
public:
    // A channel reads as its field in the high bits of the byte, the low bits 0; a write keeps the
    // byte's high bits of each channel and writes 0 into bits that lie in no channel.
    void getPixel(int x, int y, uint8_t* rgb) override;
    void setPixel(int x, int y, const uint8_t* rgb) override;
};

// 24-bit surfaces: three bytes per pixel, blue in byte 0.
class gfxBitmapDD7_24 : public gfxBitmapDD7Blends<24> {
public:
    void getPixel(int x, int y, uint8_t* rgb) override;
    void setPixel(int x, int y, const uint8_t* rgb) override;
};

// 32-bit surfaces: four bytes per pixel, blue in byte 0; setPixel leaves the fourth byte alone.
class gfxBitmapDD7_32 : public gfxBitmapDD7Blends<32> {
public:
    void getPixel(int x, int y, uint8_t* rgb) override;
    void setPixel(int x, int y, const uint8_t* rgb) override;
};

// 32-bit surfaces on processors with MMX: the 32-bit class with the lane-wise alpha-layer blend,
// which takes bytes 0 to 2 as the channels whatever the masks and writes byte 3 as 0.
class gfxBitmapDD7_32MMX : public gfxBitmapDD7_32 {
public:
    void blitAlphaLayer(int x, int y, int srcX, int srcY, int width, int height, uint8_t alpha) override;
};
