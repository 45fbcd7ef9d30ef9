// The 256-bit vector type of the SIMD kernels: AVX2. Included only by files compiled for AVX2 or
// wider; internal linkage throughout.
#pragma once

#include "bitmaps/kernels/gfxBlendSse2.h"

#include <immintrin.h>

namespace {

// pshufb indices for the alphas of 32 pixels of three bytes, as Spread24x16 but within 128-bit
// halves: the first vector reads the low half of the 32 alphas in both halves, the second the
// alphas as they are, the third the high half in both; each index is the pixel modulo 16.
struct Spread24x32 {
    alignas(32) uint8_t index[3][2][32];
    constexpr Spread24x32() : index{} {
        for (int j = 0; j < 3; ++j)
            for (int odd = 0; odd < 2; ++odd)
                for (int k = 0; k < 32; ++k)
                    index[j][odd][k] = static_cast<uint8_t>(k % 2 ? 0x80 : (32 * j + k + odd) / 3 % 16);
    }
};
constexpr Spread24x32 kSpread24x32;

// pshufb indices that put the alpha of pixel p of 8 (in both halves) into both 16-bit lanes of
// its 32-bit lane.
struct Spread32x8 {
    alignas(32) uint8_t index[32];
    constexpr Spread32x8() : index{} {
        for (int k = 0; k < 32; ++k)
            index[k] = static_cast<uint8_t>(k % 2 ? 0x80 : k / 4);
    }
};
constexpr Spread32x8 kSpread32x8;

// pshufb indices that slide a 32-bit word to byte `offset` of a vector (read 16 bytes at
// 16 - offset) and back from there to byte 0 (read at 32 + offset), for offsets 0 to 12.
struct SlideWord {
    alignas(16) uint8_t index[64];
    constexpr SlideWord() : index{} {
        for (int k = 0; k < 64; ++k)
            index[k] = static_cast<uint8_t>(k >= 16 && k < 20 ? k - 16 : k >= 32 && k < 48 ? k - 32 : 0x80);
    }
};
constexpr SlideWord kSlideWord;

// The half-width groups of the AVX2 family: SSSE3's, in VEX encoding. The rest of a row moves by
// vpmaskmovd, whole 32-bit lanes, and the one to three bytes after the last whole lane by single
// bytes through a general register, slid into their place in the vector and out of it by pshufb.
struct Avx2Half : Ssse3 {
    static constexpr bool maskedTail(int) { return true; }
    struct TailIo {
        R mask[3];      // the lanes of each vector that lie wholly in the rest
        int lastVector; // where the bytes after the last whole lane are, and how many there are
        int lastOffset;
        int lastBytes;
        explicit TailIo(std::size_t bytes)
            : lastVector(static_cast<int>(bytes / 16)), lastOffset(static_cast<int>(bytes % 16 & ~3u)),
              lastBytes(static_cast<int>(bytes % 4)) {
            const int lanes = static_cast<int>(bytes / 4);
            for (int j = 0; j < 3; ++j)
                mask[j] = _mm_cmpgt_epi32(_mm_set1_epi32(lanes - 4 * j), _mm_setr_epi32(0, 1, 2, 3));
        }
        R load(const uint8_t* p, int j) const {
            R v = _mm_maskload_epi32(reinterpret_cast<const int*>(p), mask[j]);
            if (lastBytes && j == lastVector) {
                const uint8_t* b = p + lastOffset;
                uint32_t word = b[0];
                if (lastBytes > 1) word |= static_cast<uint32_t>(b[1]) << 8;
                if (lastBytes > 2) word |= static_cast<uint32_t>(b[2]) << 16;
                const R slide = load(kSlideWord.index + 16 - lastOffset);
                v = _mm_or_si128(v, _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), slide));
            }
            return v;
        }
        void store(uint8_t* p, int j, R v) const {
            _mm_maskstore_epi32(reinterpret_cast<int*>(p), mask[j], v);
            if (lastBytes && j == lastVector) {
                const R slide = load(kSlideWord.index + 32 + lastOffset);
                const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(v, slide)));
                uint8_t* b = p + lastOffset;
                b[0] = static_cast<uint8_t>(word);
                if (lastBytes > 1) b[1] = static_cast<uint8_t>(word >> 8);
                if (lastBytes > 2) b[2] = static_cast<uint8_t>(word >> 16);
            }
        }

    private:
        static R load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    };
    // The first `bytes` bytes at `from` (fewer than 16) into a whole vector of `buffer`, zeros after.
    static void maskedIn(uint8_t* buffer, const uint8_t* from, std::size_t bytes) {
        _mm_store_si128(reinterpret_cast<__m128i*>(buffer), TailIo(bytes).load(from, 0));
    }
};

struct Avx2 {
    using R = __m256i;
    using Half = Avx2Half;
    static constexpr int kBytes = 32;
    static constexpr bool covers(gfxBlendOp, gfxPixelLayout) { return true; }
    static R load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static R set8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static R set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static R set32(int v) { return _mm256_set1_epi32(v); }
    static R and_(R a, R b) { return _mm256_and_si256(a, b); }
    static R or_(R a, R b) { return _mm256_or_si256(a, b); }
    static R add8(R a, R b) { return _mm256_add_epi8(a, b); }
    static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
    static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R mulhi16(R a, R b) { return _mm256_mulhi_epi16(a, b); }
    static R mulhiu16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
    template <int N> static R srli16(R v) { return _mm256_srli_epi16(v, N); }
    template <int N> static R slli16(R v) { return _mm256_slli_epi16(v, N); }
    template <int N> static R srai16(R v) { return _mm256_srai_epi16(v, N); }

    // Effective alphas of 16 pixels, one per 16-bit lane.
    static R alpha16FromLayer(const uint8_t* layer, R alphaBytes) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer));
        return _mm256_cvtepu8_epi16(_mm_subs_epu8(_mm256_castsi256_si128(alphaBytes), l));
    }
    // Effective alphas of 8 pixels, each in both 16-bit halves of its 32-bit lane.
    static R alpha32FromLayer(const uint8_t* layer, R alphaBytes) {
        const __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(layer));
        const R e = _mm256_broadcastq_epi64(_mm_subs_epu8(_mm256_castsi256_si128(alphaBytes), l));
        return _mm256_shuffle_epi8(e, load(kSpread32x8.index));
    }
    // Effective alphas of 32 pixels of three bytes, in the even and odd byte lanes of three vectors.
    static void alpha24FromLayer(const uint8_t* layer, R alphaBytes, R even[3], R odd[3]) {
        const R e = _mm256_subs_epu8(alphaBytes, load(layer));
        const R source[3] = {_mm256_permute2x128_si256(e, e, 0x00), e, _mm256_permute2x128_si256(e, e, 0x11)};
        for (int j = 0; j < 3; ++j) {
            even[j] = _mm256_shuffle_epi8(source[j], load(kSpread24x32.index[j][0]));
            odd[j] = _mm256_shuffle_epi8(source[j], load(kSpread24x32.index[j][1]));
        }
    }
};

} // namespace
