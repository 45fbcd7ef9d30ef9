// The blend kernels: the per-pixel work of the four software blends, on plain memory.
//
// A kernel walks `rows` rows of `columns` pixels, top to bottom and left to right, reading the
// source and target pixel, and writes the result over the target pixel. Per channel with mask m,
// in unsigned 32-bit arithmetic that wraps modulo 2^32:
//     S = X & m, D = d & m, r = (D + (((S - D) * a) >> 8)) & m        (logical shift)
// and the pixel is r_red | r_green | r_blue, so bits outside the three masks are written 0.
// X is the source pixel, or in the tinted operations its tinted form
//     X_c = (((s & m) * t_c) >> bits_c) & m
// with t_c the tint component, cut down to the channel width for 16-bit layouts
// (t_c = tint[c] >> (8 - bits_c)) and used whole for 24 and 32-bit layouts. Widths that make no
// sense for the depth are clamped so that no shift is undefined: the cut-down shift to 0..8 and the
// tint shift to 0..31.
// a is the constant alpha, or in the layer operations alpha - L when alpha >= L, else 0, with L
// the layer byte of the pixel.
//
// 24-bit pixels are three bytes, blue in byte 0, and a write touches no byte beyond the pixel's
// own three; their masks are fixed at 0xFF0000, 0xFF00, 0xFF. No kernel reads or writes outside
// the rows' pixels and layer bytes, and none allocates.
//
// The kernels come in families, one per instruction set (gfxBlendFamilies.h): Generic (plain C++,
// any masks, always built), MMX (the lane kernel), SSE2, SSSE3, AVX2 and AVX-512 (the named layouts
// and 24-bit). Every kernel of a family writes the bytes of the Generic kernel of its depth.
#pragma once

#include "bitmaps/kernels/gfxCpuFeatures.h"

#include <cstdint>

enum class gfxBlendOp : uint8_t { Alpha, AlphaLayer, Tinted, TintedAlphaLayer, Count };

// Every blend operation is one of these four: whether X is the tinted source, whether a comes from
// the layer.
constexpr bool gfxIsTinted(gfxBlendOp op) {
    return op == gfxBlendOp::Tinted || op == gfxBlendOp::TintedAlphaLayer;
}
constexpr bool gfxIsLayered(gfxBlendOp op) {
    return op == gfxBlendOp::AlphaLayer || op == gfxBlendOp::TintedAlphaLayer;
}

// Pixel layouts a kernel can be specialised for. The generic ones read the masks and widths of
// the job; the named ones hold only for the masks they name.
enum class gfxPixelLayout : uint8_t {
    Rgb16,    // any 16-bit masks
    Rgb565,   // 0xF800, 0x07E0, 0x001F
    Rgb555,   // 0x7C00, 0x03E0, 0x001F
    Rgb24,    // fixed byte layout
    Rgb32,    // any 32-bit masks
    Xrgb8888, // 0xFF0000, 0xFF00, 0xFF
    Lanes32,  // 32-bit, bytes 0 to 2 the channels whatever the masks, byte 3 written 0 (AlphaLayer only)
    Count
};

struct gfxBlendFormat {
    uint32_t mask[3]; // red, green, blue
    int32_t bits[3];  // set bits of each mask
};

struct gfxBlendJob {
    const uint8_t* src; // top-left source pixel
    int32_t srcPitch;   // bytes from one source row to the next
    uint8_t* dst;       // top-left target pixel
    int32_t dstPitch;
    const uint8_t* layer; // layer byte of the top-left source pixel (layer operations)
    int32_t layerPitch;   // bytes from one layer row to the next: the bitmap's width
    int32_t columns;      // a kernel given fewer than 1 column or row touches nothing
    int32_t rows;
    uint8_t alpha;
    uint8_t tint[3]; // red, green, blue, as passed (tinted operations)
    gfxBlendFormat format;
};

typedef void (*gfxBlendKernel)(const gfxBlendJob& job);

// The layout that fits a pixel format: a named one when the masks and widths match it, else the
// generic one of its depth; Count when the depth has no kernels. Never Lanes32.
gfxPixelLayout gfxLayoutFor(int32_t bitsPerPixel, const gfxBlendFormat& format);
// The generic layout of a named layout's depth, whose kernels serve it where it has none of its
// own; a generic layout is its own.
gfxPixelLayout gfxDepthLayout(gfxPixelLayout layout);

// The kernel for the operation on the layout from the instruction sets `usable`: the first found
// walking the instruction sets from the widest down to Generic, trying within each the layout
// itself, then the generic layout of its depth. Null for an operation or layout out of range, and
// for an operation the layout has no kernel of (Lanes32 but AlphaLayer).
gfxBlendKernel gfxChooseBlendKernel(gfxBlendOp op, gfxPixelLayout layout, gfxIsaSet usable);
// gfxChooseBlendKernel with the instruction sets of gfxUsableInstructionSets(), worked out once for
// every pair on first use. After gfxForceGenericKernels(true) every lookup answers the generic
// kernel, as GFXDD7_DISABLE=all does for the whole process.
gfxBlendKernel gfxFindBlendKernel(gfxBlendOp op, gfxPixelLayout layout);
// The kernel of one exact row of the table, or null when the table has none (for tests and
// benchmarks that check every path the machine can run).
gfxBlendKernel gfxBlendKernelFor(gfxBlendOp op, gfxPixelLayout layout, gfxInstructionSet isa);
// The in-process switch of tests and benchmarks: every lookup answers the generic kernels while on.
void gfxForceGenericKernels(bool on);

// The alpha-layer blend of the MMX bitmap class: bytes 0 to 2 of each 32-bit pixel are the
// channels whatever the masks, byte 3 is written 0; one pixel per pass in 16-bit lanes. The MMX
// version clears the multimedia state after the last row; the portable version computes the same
// lanes one by one and runs everywhere.
void gfxBlendAlphaLayerLanesMmx(const gfxBlendJob& job);
void gfxBlendAlphaLayerLanesPortable(const gfxBlendJob& job);
// The MMX class's kernel: the MMX version where MMX is usable, the portable one where the processor
// has none, GFXDD7_DISABLE names it or the generic kernels are forced. The wider Lanes32 rows of the table
// run the same lanes several pixels at a time and write the same bytes; they are measured beside it, not
// used.
gfxBlendKernel gfxAlphaLayerLanesKernel();
