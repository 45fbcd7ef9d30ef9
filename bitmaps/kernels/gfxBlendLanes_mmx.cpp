// The lane algorithm in MMX registers, one pixel per pass: the four bytes of a pixel spread into
// four 16-bit lanes, alpha lanes (e, e, e, 0), pmullw on source and target, psubw, psrlw 8, paddusw
// with the target lanes, pand (0xFF, 0xFF, 0xFF, 0), packuswb. The multimedia state is cleared
// after the last row; a job without rows or columns executes no MMX instruction at all.
#include "bitmaps/kernels/gfxBlendFamilies.h"

#include <cstring>

// GCC on x86-64 carries out MMX intrinsics in SSE registers unless SSE2 is off; with it off here
// the kernel runs on the MMX unit itself. No floating point passes through this file.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#pragma GCC target("no-sse2")
#endif
#include <mmintrin.h>

void gfxBlendAlphaLayerLanesMmx(const gfxBlendJob& job) {
    const int32_t columns = job.columns, rows = job.rows;
    if (columns < 1 || rows < 1) return;
    const uint32_t alpha = job.alpha;
    const __m64 zero = _mm_setzero_si64();
    const __m64 keep = _mm_set_pi16(0, 0xFF, 0xFF, 0xFF);
    const uint8_t* srcRow = job.src;
    uint8_t* dstRow = job.dst;
    const uint8_t* layerRow = job.layer;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* s = srcRow;
        uint8_t* d = dstRow;
        const uint8_t* l = layerRow;
        for (int32_t column = 0; column < columns; ++column) {
            const uint32_t layer = *l++;
            const short e = static_cast<short>(alpha > layer ? alpha - layer : 0);
            int32_t sourceBytes, targetBytes;
            std::memcpy(&sourceBytes, s, 4);
            std::memcpy(&targetBytes, d, 4);
            const __m64 alphaLanes = _mm_set_pi16(0, e, e, e);
            const __m64 source = _mm_unpacklo_pi8(_mm_cvtsi32_si64(sourceBytes), zero);
            const __m64 target = _mm_unpacklo_pi8(_mm_cvtsi32_si64(targetBytes), zero);
            __m64 lanes =
                _mm_sub_pi16(_mm_mullo_pi16(source, alphaLanes), _mm_mullo_pi16(target, alphaLanes));
            lanes = _mm_and_si64(_mm_adds_pu16(_mm_srli_pi16(lanes, 8), target), keep);
            const int32_t result = _mm_cvtsi64_si32(_mm_packs_pu16(lanes, zero));
            std::memcpy(d, &result, 4);
            s += 4;
            d += 4;
        }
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
