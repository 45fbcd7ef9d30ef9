// The 128-bit vector type of the SIMD kernels: SSE2, and SSSE3 for the byte shuffles. Included
// only by files compiled for these instruction sets (and by the AVX2 file, whose half-width groups
// these are); internal linkage throughout.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

namespace {

struct Sse2 {
    using R = __m128i;
    using Half = void;
    static constexpr int kBytes = 16;
    static constexpr bool maskedTail(int) { return false; }
    // Every pair but the 24-bit layer operations, whose alphas need byte shuffles.
    static constexpr bool covers(gfxBlendOp op, gfxPixelLayout layout) {
        return layout != gfxPixelLayout::Rgb24 || !gfxIsLayered(op);
    }
    static R load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static R load32(const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
    static R load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static R set8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static R set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static R set32(int v) { return _mm_set1_epi32(v); }
    static R and_(R a, R b) { return _mm_and_si128(a, b); }
    static R or_(R a, R b) { return _mm_or_si128(a, b); }
    static R add8(R a, R b) { return _mm_add_epi8(a, b); }
    static R add16(R a, R b) { return _mm_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm_sub_epi16(a, b); }
    static R mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R mulhi16(R a, R b) { return _mm_mulhi_epi16(a, b); }
    static R mulhiu16(R a, R b) { return _mm_mulhi_epu16(a, b); }
    template <int N> static R srli16(R v) { return _mm_srli_epi16(v, N); }
    template <int N> static R slli16(R v) { return _mm_slli_epi16(v, N); }
    template <int N> static R srai16(R v) { return _mm_srai_epi16(v, N); }

    // Effective alphas alpha - L (0 where L >= alpha) of 8 pixels, one per 16-bit lane.
    static R alpha16FromLayer(const uint8_t* layer, R alphaBytes) {
        return _mm_unpacklo_epi8(_mm_subs_epu8(alphaBytes, load64(layer)), _mm_setzero_si128());
    }
    // Effective alphas of 4 pixels, each in both 16-bit halves of its 32-bit lane.
    static R alpha32FromLayer(const uint8_t* layer, R alphaBytes) {
        const R e = _mm_unpacklo_epi8(_mm_subs_epu8(alphaBytes, load32(layer)), _mm_setzero_si128());
        return _mm_unpacklo_epi16(e, e);
    }
};

#if defined(__SSSE3__)
// pshufb indices that put the alpha of the pixel of byte k of three vectors of 16 pixels of three
// bytes into 16-bit lanes: one table for the even bytes, one for the odd; 0x80 makes a zero.
struct Spread24x16 {
    alignas(16) uint8_t index[3][2][16];
    constexpr Spread24x16() : index{} {
        for (int j = 0; j < 3; ++j)
            for (int odd = 0; odd < 2; ++odd)
                for (int k = 0; k < 16; ++k)
                    index[j][odd][k] = static_cast<uint8_t>(k % 2 ? 0x80 : (16 * j + k + odd) / 3);
    }
};
constexpr Spread24x16 kSpread24x16;

struct Ssse3 : Sse2 {
    // Only what SSE2 leaves: the 24-bit layer operations.
    static constexpr bool covers(gfxBlendOp op, gfxPixelLayout layout) { return !Sse2::covers(op, layout); }
    // Effective alphas of 16 pixels of three bytes, in the even and odd byte lanes of three vectors.
    static void alpha24FromLayer(const uint8_t* layer, R alphaBytes, R even[3], R odd[3]) {
        const R e = _mm_subs_epu8(alphaBytes, load(layer));
        for (int j = 0; j < 3; ++j) {
            even[j] = _mm_shuffle_epi8(e, load(kSpread24x16.index[j][0]));
            odd[j] = _mm_shuffle_epi8(e, load(kSpread24x16.index[j][1]));
        }
    }
};
#endif

} // namespace
