// The lane algorithm in MMX registers, one pixel per pass: the four bytes of a pixel spread into
// four 16-bit lanes, alpha lanes (e, e, e, 0), psubw of the target lanes from the source lanes and
// one pmullw (the same lanes as the two products' difference, modulo 2^16), psrlw 8, paddusw with
// the target lanes, pand (0xFF, 0xFF, 0xFF, 0), packuswb. The multimedia state is cleared
// after the last row; a job without rows or columns executes no MMX instruction at all.
#include "bitmaps/kernels/gfxBlendFamilies.h"

#include <cstring>

// GCC on x86-64 carries out MMX intrinsics in SSE registers unless SSE2 is off; with it off here
// the kernel runs on the MMX unit itself. No floating point passes through this file.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#pragma GCC target("no-sse2")
#endif
#include <mmintrin.h>

namespace {

// The multiplier that spreads e over lanes 0 to 2.
constexpr uint64_t kSpread = 0x0000000100010001ull;

// (e, e, e, 0): e times kSpread in a general register, one move into the MMX unit. This kernel is
// held by the number of instructions it issues per pixel (near six a cycle), and forming the lanes
// in the MMX unit by unpacks took three of them. `spread` is kSpread, handed in from a register:
// with the constant in sight the compiler makes the multiply four shifts and adds.
inline __m64 alphaLanesOf(uint32_t e, uint64_t spread) {
#if defined(__GNUC__) && defined(__x86_64__)
    // As for the pixels: left to itself the compiler passes the word through the stack.
    __m64 lanes;
    __asm__("movq %1, %0" : "=y"(lanes) : "r"(e * spread));
    return lanes;
#else
    (void)spread;
    const __m64 first = _mm_cvtsi32_si64(static_cast<int>(e));
    return _mm_unpacklo_pi32(_mm_unpacklo_pi16(first, first), first);
#endif
}

// A pixel's four bytes straight into an MMX register. Left to itself the compiler takes 32-bit loads
// through an SSE register and the stack into the MMX unit, a store-forwarding stall per pixel.
inline __m64 loadPixel(const uint8_t* pixel) {
#if defined(__GNUC__)
    typedef uint32_t __attribute__((may_alias, aligned(1))) UnalignedWord;
    __m64 lanes;
    __asm__("movd %1, %0" : "=y"(lanes) : "m"(*reinterpret_cast<const UnalignedWord*>(pixel)));
    return lanes;
#else
    int32_t bytes;
    std::memcpy(&bytes, pixel, 4);
    return _mm_cvtsi32_si64(bytes);
#endif
}

// max(alpha - L, 0) without a branch (a conditional move): the layer bytes of soft edges defeat
// prediction.
inline uint32_t effectiveAlpha(uint32_t alpha, uint32_t layer) {
    const int32_t difference = static_cast<int32_t>(alpha) - static_cast<int32_t>(layer);
    return static_cast<uint32_t>(difference < 0 ? 0 : difference);
}

// One pass of the lane algorithm over the pixel at d, with the source pixel at s.
__attribute__((always_inline)) inline void blendPixel(const uint8_t* s, uint8_t* d, uint32_t e,
                                                      uint64_t spread, __m64 zero, __m64 keep) {
    const __m64 alphaLanes = alphaLanesOf(e, spread);
    const __m64 source = _mm_unpacklo_pi8(loadPixel(s), zero);
    const __m64 target = _mm_unpacklo_pi8(loadPixel(d), zero);
    // s e - d e and (s - d) e agree modulo 2^16, which is all the lanes keep: one multiply.
    __m64 lanes = _mm_mullo_pi16(_mm_sub_pi16(source, target), alphaLanes);
    lanes = _mm_and_si64(_mm_adds_pu16(_mm_srli_pi16(lanes, 8), target), keep);
    const int32_t result = _mm_cvtsi64_si32(_mm_packs_pu16(lanes, zero));
    std::memcpy(d, &result, 4);
}

} // namespace

void gfxBlendAlphaLayerLanesMmx(const gfxBlendJob& job) {
    const int32_t columns = job.columns, rows = job.rows;
    if (columns < 1 || rows < 1) return;
    const uint32_t alpha = job.alpha;
    const __m64 zero = _mm_setzero_si64();
    const __m64 keep = _mm_set_pi16(0, 0xFF, 0xFF, 0xFF);
    uint64_t spread = kSpread;
#if defined(__GNUC__) && defined(__x86_64__)
    __asm__("" : "+r"(spread));
#endif
    // Its own row walk, not gfxForEachRow: that template is compiled for the SSE2 target, and the
    // blend inlined into it would be carried out in SSE registers rather than on the MMX unit.
    const uint8_t* srcRow = job.src;
    uint8_t* dstRow = job.dst;
    const uint8_t* layerRow = job.layer;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* s = srcRow;
        uint8_t* d = dstRow;
        const uint8_t* l = layerRow;
        int32_t column = 0;
        // Two passes per trip: the pixels stay independent, the loop's own work is shared.
        for (; column + 2 <= columns; column += 2) {
            blendPixel(s, d, effectiveAlpha(alpha, l[0]), spread, zero, keep);
            blendPixel(s + 4, d + 4, effectiveAlpha(alpha, l[1]), spread, zero, keep);
            s += 8;
            d += 8;
            l += 2;
        }
        if (column < columns) blendPixel(s, d, effectiveAlpha(alpha, l[0]), spread, zero, keep);
        srcRow += job.srcPitch;
        dstRow += job.dstPitch;
        layerRow += job.layerPitch;
    }
    _mm_empty();
}

constexpr gfxBlendRow kMmxRows[] = {
    {gfxBlendOp::AlphaLayer, gfxPixelLayout::Xrgb8888, gfxBlendAlphaLayerLanesMmx},
    {gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxBlendAlphaLayerLanesMmx},
};
constexpr gfxBlendFamily gfxBlendFamilyMmx = gfxMakeBlendFamily(kMmxRows);
