// Dispatch: the chain of kernel families and the choice of a kernel for {operation, layout}.
//
// A lookup walks the instruction sets from the widest down to Generic, skipping those that are not
// usable (the processor cannot run them, or GFXDD7_DISABLE names them), and within each tries the
// layout itself, then the generic layout of its depth; the first kernel found wins. The Generic
// family has a kernel for every operation on Rgb16, Rgb24 and Rgb32 (and AlphaLayer on Lanes32), so
// every chain ends in one. The answers are worked out once, on first use, into a constant table of
// their own; GFXDD7_DISABLE is read then.
#include "bitmaps/kernels/gfxBlendFamilies.h"

namespace {

constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kMasks8888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr int32_t kBits565[3] = {5, 6, 5};
constexpr int32_t kBits555[3] = {5, 5, 5};
constexpr int32_t kBits8888[3] = {8, 8, 8};

bool formatIs(const gfxBlendFormat& format, const uint32_t (&mask)[3], const int32_t (&bits)[3]) {
    for (int i = 0; i < 3; ++i)
        if (format.mask[i] != mask[i] || format.bits[i] != bits[i]) return false;
    return true;
}

const gfxBlendFamily* family(gfxInstructionSet isa) {
    switch (isa) {
    case gfxInstructionSet::Generic:
        return &gfxBlendFamilyGeneric;
#if GFX_BLEND_X86
    case gfxInstructionSet::Mmx:
        return &gfxBlendFamilyMmx;
    case gfxInstructionSet::Sse2:
        return &gfxBlendFamilySse2;
    case gfxInstructionSet::Ssse3:
        return &gfxBlendFamilySsse3;
    case gfxInstructionSet::Avx2:
        return &gfxBlendFamilyAvx2;
    case gfxInstructionSet::Avx512:
        return &gfxBlendFamilyAvx512;
#endif
    default:
        return nullptr;
    }
}

bool inRange(gfxBlendOp op, gfxPixelLayout layout) {
    return gfxBlendIndex(op) < kGfxBlendOps && gfxBlendIndex(layout) < kGfxBlendLayouts;
}

gfxBlendKernel rowOf(gfxBlendOp op, gfxPixelLayout layout, gfxInstructionSet isa) {
    const gfxBlendFamily* f = family(isa);
    return f ? f->kernel[gfxBlendIndex(op)][gfxBlendIndex(layout)] : nullptr;
}

struct Resolved {
    gfxBlendKernel fastest[kGfxBlendOps][kGfxBlendLayouts];
    gfxBlendKernel generic[kGfxBlendOps][kGfxBlendLayouts];
    gfxBlendKernel lanes; // the MMX class's kernel
};

Resolved resolveAll() {
    Resolved r{};
    const gfxIsaSet usable = gfxUsableInstructionSets();
    const gfxIsaSet generic = gfxIsaBit(gfxInstructionSet::Generic);
    for (std::size_t op = 0; op < kGfxBlendOps; ++op)
        for (std::size_t layout = 0; layout < kGfxBlendLayouts; ++layout) {
            const gfxBlendOp o = static_cast<gfxBlendOp>(op);
            const gfxPixelLayout l = static_cast<gfxPixelLayout>(layout);
            r.fastest[op][layout] = gfxChooseBlendKernel(o, l, usable);
            r.generic[op][layout] = gfxChooseBlendKernel(o, l, generic);
        }
    // The MMX class keeps its one-pixel-per-pass MMX algorithm wherever MMX is usable; the wider
    // Lanes32 rows serve only as its peers in tests and benchmarks.
    const gfxInstructionSet lanesIsa =
        gfxIsaIn(usable, gfxInstructionSet::Mmx) ? gfxInstructionSet::Mmx : gfxInstructionSet::Generic;
    r.lanes = rowOf(gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, lanesIsa);
    return r;
}

const Resolved& resolved() {
    static const Resolved table = resolveAll();
    return table;
}

// Written by the test and benchmark switch only; the plug-in runs on one thread at a time.
bool g_forceGeneric = false;

} // namespace

gfxPixelLayout gfxDepthLayout(gfxPixelLayout layout) {
    switch (layout) {
    case gfxPixelLayout::Rgb565:
    case gfxPixelLayout::Rgb555:
        return gfxPixelLayout::Rgb16;
    case gfxPixelLayout::Xrgb8888:
        return gfxPixelLayout::Rgb32;
    default:
        return layout;
    }
}

gfxPixelLayout gfxLayoutFor(int32_t bitsPerPixel, const gfxBlendFormat& format) {
    switch (bitsPerPixel) {
    case 16:
        if (formatIs(format, kMasks565, kBits565)) return gfxPixelLayout::Rgb565;
        if (formatIs(format, kMasks555, kBits555)) return gfxPixelLayout::Rgb555;
        return gfxPixelLayout::Rgb16;
    case 24:
        return gfxPixelLayout::Rgb24;
    case 32:
        return formatIs(format, kMasks8888, kBits8888) ? gfxPixelLayout::Xrgb8888 : gfxPixelLayout::Rgb32;
    default:
        return gfxPixelLayout::Count;
    }
}

gfxBlendKernel gfxChooseBlendKernel(gfxBlendOp op, gfxPixelLayout layout, gfxIsaSet usable) {
    if (!inRange(op, layout)) return nullptr;
    for (int i = static_cast<int>(gfxInstructionSet::Count) - 1; i >= 0; --i) {
        const gfxInstructionSet isa = static_cast<gfxInstructionSet>(i);
        if (!gfxIsaIn(usable, isa)) continue;
        if (gfxBlendKernel k = rowOf(op, layout, isa)) return k;
        if (gfxBlendKernel k = rowOf(op, gfxDepthLayout(layout), isa)) return k;
    }
    return nullptr;
}

gfxBlendKernel gfxBlendKernelFor(gfxBlendOp op, gfxPixelLayout layout, gfxInstructionSet isa) {
    if (!inRange(op, layout)) return nullptr;
    return rowOf(op, layout, isa);
}

gfxBlendKernel gfxFindBlendKernel(gfxBlendOp op, gfxPixelLayout layout) {
    if (!inRange(op, layout)) return nullptr;
    const Resolved& r = resolved();
    return (g_forceGeneric ? r.generic : r.fastest)[gfxBlendIndex(op)][gfxBlendIndex(layout)];
}

void gfxForceGenericKernels(bool on) {
    g_forceGeneric = on;
}

gfxBlendKernel gfxAlphaLayerLanesKernel() {
    if (g_forceGeneric)
        return rowOf(gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxInstructionSet::Generic);
    return resolved().lanes;
}
