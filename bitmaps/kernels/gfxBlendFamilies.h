// The kernel families: one constant table per instruction set, [operation][layout] -> kernel, null
// where the family has no kernel of its own for that pair. Each family's file ends in its table,
// generated at compile time from its templates (the generic kernels per pixel traits type, the
// SIMD kernels per vector type by gfxMakeSimdFamily) or, for the two rows of the MMX lane kernel,
// listed; gfxBlendKernels.cpp chains them.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#define GFX_BLEND_X86 1
#else
#define GFX_BLEND_X86 0
#endif

constexpr std::size_t kGfxBlendOps = static_cast<std::size_t>(gfxBlendOp::Count);
constexpr std::size_t kGfxBlendLayouts = static_cast<std::size_t>(gfxPixelLayout::Count);

struct gfxBlendFamily {
    gfxBlendKernel kernel[kGfxBlendOps][kGfxBlendLayouts];
};

extern const gfxBlendFamily gfxBlendFamilyGeneric;
#if GFX_BLEND_X86
extern const gfxBlendFamily gfxBlendFamilyMmx;
extern const gfxBlendFamily gfxBlendFamilySse2;
extern const gfxBlendFamily gfxBlendFamilySsse3;
extern const gfxBlendFamily gfxBlendFamilyAvx2;
extern const gfxBlendFamily gfxBlendFamilyAvx512;
#endif

constexpr std::size_t gfxBlendIndex(gfxBlendOp op) {
    return static_cast<std::size_t>(op);
}
constexpr std::size_t gfxBlendIndex(gfxPixelLayout layout) {
    return static_cast<std::size_t>(layout);
}

// One row of a listed table.
struct gfxBlendRow {
    gfxBlendOp op;
    gfxPixelLayout layout;
    gfxBlendKernel kernel;
};

template <std::size_t N> constexpr gfxBlendFamily gfxMakeBlendFamily(const gfxBlendRow (&rows)[N]) {
    gfxBlendFamily family{};
    for (const gfxBlendRow& row : rows)
        family.kernel[gfxBlendIndex(row.op)][gfxBlendIndex(row.layout)] = row.kernel;
    return family;
}

// The row walk every kernel shares: `row(source, target, layer)` once per row, top to bottom, with
// the row's first source pixel, target pixel and layer byte; each advances by its own pitch. A job
// without a layer keeps its null layer pointer.
template <class Row> inline void gfxForEachRow(const gfxBlendJob& job, Row&& row) {
    const uint8_t* source = job.src;
    uint8_t* target = job.dst;
    const uint8_t* layer = job.layer;
    for (int32_t r = 0; r < job.rows; ++r) {
        row(source, target, layer);
        source += job.srcPitch;
        target += job.dstPitch;
        if (layer) layer += job.layerPitch;
    }
}
