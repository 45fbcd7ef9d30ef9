// The SSE2 family: 8 pixels of 16 bits, 4 of 32 bits or 16 of 24 bits per step. The 24-bit layer
// operations need byte shuffles and are left to SSSE3.
#include "bitmaps/kernels/gfxBlendSse2.h"
#include "bitmaps/kernels/gfxBlendSimd.h"

constexpr gfxBlendRow kSse2Rows[] = {
    {gfxBlendOp::Alpha, gfxPixelLayout::Rgb565, blendFields16<Sse2, Fields565, false, false>},
    {gfxBlendOp::AlphaLayer, gfxPixelLayout::Rgb565, blendFields16<Sse2, Fields565, false, true>},
    {gfxBlendOp::Tinted, gfxPixelLayout::Rgb565, blendFields16<Sse2, Fields565, true, false>},
    {gfxBlendOp::TintedAlphaLayer, gfxPixelLayout::Rgb565, blendFields16<Sse2, Fields565, true, true>},
    {gfxBlendOp::Alpha, gfxPixelLayout::Rgb555, blendFields16<Sse2, Fields555, false, false>},
    {gfxBlendOp::AlphaLayer, gfxPixelLayout::Rgb555, blendFields16<Sse2, Fields555, false, true>},
    {gfxBlendOp::Tinted, gfxPixelLayout::Rgb555, blendFields16<Sse2, Fields555, true, false>},
    {gfxBlendOp::TintedAlphaLayer, gfxPixelLayout::Rgb555, blendFields16<Sse2, Fields555, true, true>},
    {gfxBlendOp::Alpha, gfxPixelLayout::Rgb24, blendRgb24<Sse2, false, false>},
    {gfxBlendOp::Tinted, gfxPixelLayout::Rgb24, blendRgb24<Sse2, true, false>},
    {gfxBlendOp::Alpha, gfxPixelLayout::Xrgb8888, blendXrgb8888<Sse2, false, false>},
    {gfxBlendOp::AlphaLayer, gfxPixelLayout::Xrgb8888, blendXrgb8888<Sse2, false, true>},
    {gfxBlendOp::Tinted, gfxPixelLayout::Xrgb8888, blendXrgb8888<Sse2, true, false>},
    {gfxBlendOp::TintedAlphaLayer, gfxPixelLayout::Xrgb8888, blendXrgb8888<Sse2, true, true>},
    {gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, blendXrgb8888<Sse2, false, true>},
};
constexpr gfxBlendFamily gfxBlendFamilySse2 = gfxMakeBlendFamily(kSse2Rows);
