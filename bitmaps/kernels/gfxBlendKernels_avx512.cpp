// The AVX-512 family (BW and VL): the AVX2 kernels, 16 pixels of 16 bits, 8 of 32 bits or 32 of 24
// bits per step and a half-width group after them, with the rest of each row moved by masked loads
// and stores of single bytes, which neither read nor write, nor fault on, the bytes they mask off:
// a row of any width runs without a byte-wise copy. 512-bit vectors were measured and not kept: on
// the processor measured they lost to these 256-bit ones in cache (64x64 565 blitAlpha 554 ns against
// 414, x888 797 against 543) and on short rows (16x16 565 82 against 50), and won only the 24-bit
// layer operations from 64x64 up (833 against 989), a layout few displays use.
#include "bitmaps/kernels/gfxBlendAvx2.h"
#include "bitmaps/kernels/gfxBlendSimd.h"

namespace {

// The mask of the first `bytes` bytes of a vector, for 0 < bytes.
inline __mmask16 firstBytes(std::size_t bytes) {
    return bytes >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << bytes) - 1);
}

struct Avx512Half : Ssse3 {
    static constexpr bool maskedTail(int) { return true; }
    // The rest of a row, as one group of up to three vectors, each with the mask of its own bytes.
    struct TailIo {
        __mmask16 mask[3];
        explicit TailIo(std::size_t bytes) {
            for (int j = 0; j < 3; ++j)
                mask[j] = bytes > 16u * j ? firstBytes(bytes - 16u * j) : 0;
        }
        R load(const uint8_t* p, int j) const { return _mm_maskz_loadu_epi8(mask[j], p); }
        void store(uint8_t* p, int j, R v) const { _mm_mask_storeu_epi8(p, mask[j], v); }
    };
    // The first `bytes` bytes at `from` into whole vectors of `buffer`, zeros after them.
    static void maskedIn(uint8_t* buffer, const uint8_t* from, std::size_t bytes) {
        for (std::size_t at = 0; at < bytes; at += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(buffer + at),
                            _mm_maskz_loadu_epi8(firstBytes(bytes - at), from + at));
    }
};

struct Avx512 : Avx2 {
    using Half = Avx512Half;
};

} // namespace

constexpr gfxBlendFamily gfxBlendFamilyAvx512 = gfxMakeSimdFamily<Avx512>();
