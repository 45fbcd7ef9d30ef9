// Dispatch: the chain of kernel families and the choice of a kernel for {operation, layout}.
//
// A lookup walks the instruction sets from the widest down to Generic, skipping those the
// processor cannot run, and within each tries the layout itself, then the generic layout of its
// depth; the first kernel found wins. The Generic family has a kernel for every operation on
// Rgb16, Rgb24 and Rgb32 (and AlphaLayer on Lanes32), so every chain ends in one. The answers are
// worked out once, on first use, into a constant table of their own.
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

gfxBlendKernel chainFrom(gfxBlendOp op, gfxPixelLayout layout, int highestIsa) {
    for (int i = highestIsa; i >= 0; --i) {
        const gfxInstructionSet isa = static_cast<gfxInstructionSet>(i);
        if (!gfxCpuSupports(isa)) continue;
        if (gfxBlendKernel k = rowOf(op, layout, isa)) return k;
        if (gfxBlendKernel k = rowOf(op, gfxDepthLayout(layout), isa)) return k;
    }
    return nullptr;
}

struct Resolved {
    gfxBlendKernel fastest[kGfxBlendOps][kGfxBlendLayouts];
    gfxBlendKernel generic[kGfxBlendOps][kGfxBlendLayouts];
};

Resolved resolveAll() {
    Resolved r{};
    for (std::size_t op = 0; op < kGfxBlendOps; ++op)
        for (std::size_t layout = 0; layout < kGfxBlendLayouts; ++layout) {
            const gfxBlendOp o = static_cast<gfxBlendOp>(op);
            const gfxPixelLayout l = static_cast<gfxPixelLayout>(layout);
            r.fastest[op][layout] = chainFrom(o, l, static_cast<int>(gfxInstructionSet::Count) - 1);
            r.generic[op][layout] = chainFrom(o, l, static_cast<int>(gfxInstructionSet::Generic));
        }
    return r;
}

const Resolved& resolved() {
    static const Resolved table = resolveAll();
    return table;
}

#if defined(GFXDD7_GENERIC_KERNELS)
constexpr bool kGenericBuild = true;
#else
constexpr bool kGenericBuild = false;
#endif

// Written by the test and benchmark switch only; the plug-in runs on one thread at a time.
bool g_forceGeneric = false;

#if GFX_BLEND_X86
// The processor's features straight from CPUID (and XGETBV for the registers the system saves):
// the compilers' own feature queries need a runtime library that not every target has.
struct CpuFeatures {
    bool mmx, sse2, ssse3, sse41, avx2;
};

struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};

CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf) {
    CpuidRegisters r;
    __asm__ volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
    return r;
}

CpuFeatures detectCpuFeatures() {
    CpuFeatures f{};
    const uint32_t maxLeaf = cpuid(0, 0).eax;
    if (maxLeaf < 1) return f;
    const CpuidRegisters leaf1 = cpuid(1, 0);
    f.mmx = (leaf1.edx >> 23) & 1;
    f.sse2 = (leaf1.edx >> 26) & 1;
    f.ssse3 = (leaf1.ecx >> 9) & 1;
    f.sse41 = (leaf1.ecx >> 19) & 1;
    // AVX2 needs the system to save the YMM registers too (OSXSAVE, then XCR0's SSE and AVX bits).
    const bool osxsave = (leaf1.ecx >> 27) & 1, avx = (leaf1.ecx >> 28) & 1;
    if (osxsave && avx && maxLeaf >= 7) {
        uint32_t xcr0Low, xcr0High;
        __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        f.avx2 = (xcr0Low & 0x6) == 0x6 && ((cpuid(7, 0).ebx >> 5) & 1);
    }
    return f;
}
#endif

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

bool gfxCpuSupports(gfxInstructionSet isa) {
#if GFX_BLEND_X86
    static const CpuFeatures features = detectCpuFeatures();
    switch (isa) {
    case gfxInstructionSet::Generic:
        return true;
    case gfxInstructionSet::Mmx:
        return features.mmx;
    case gfxInstructionSet::Sse2:
        return features.sse2;
    case gfxInstructionSet::Ssse3:
        return features.ssse3;
    case gfxInstructionSet::Sse41:
        return features.sse41;
    case gfxInstructionSet::Avx2:
        return features.avx2;
    default:
        return false;
    }
#else
    return isa == gfxInstructionSet::Generic;
#endif
}

gfxBlendKernel gfxBlendKernelFor(gfxBlendOp op, gfxPixelLayout layout, gfxInstructionSet isa) {
    if (!inRange(op, layout)) return nullptr;
    return rowOf(op, layout, isa);
}

gfxBlendKernel gfxFindBlendKernel(gfxBlendOp op, gfxPixelLayout layout) {
    if (!inRange(op, layout)) return nullptr;
    const Resolved& r = resolved();
    const bool generic = kGenericBuild || g_forceGeneric;
    return (generic ? r.generic : r.fastest)[gfxBlendIndex(op)][gfxBlendIndex(layout)];
}

void gfxForceGenericKernels(bool on) {
    g_forceGeneric = on;
}

gfxBlendKernel gfxAlphaLayerLanesKernel() {
    // The MMX class keeps its one-pixel-per-pass MMX algorithm wherever the processor has MMX;
    // the wider Lanes32 rows serve only as its peers in tests and benchmarks.
    const bool generic = kGenericBuild || g_forceGeneric;
    if (!generic && gfxCpuSupports(gfxInstructionSet::Mmx)) {
        if (gfxBlendKernel mmx =
                rowOf(gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxInstructionSet::Mmx))
            return mmx;
    }
    return rowOf(gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxInstructionSet::Generic);
}
