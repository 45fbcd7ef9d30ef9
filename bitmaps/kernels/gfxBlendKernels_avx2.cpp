// The AVX2 family: 16 pixels of 16 bits, 8 of 32 bits or 32 of 24 bits per step, every operation
// of every named layout; the half-width groups are SSSE3's, in VEX encoding.
#include "bitmaps/kernels/gfxBlendAvx2.h"
#include "bitmaps/kernels/gfxBlendSimd.h"

constexpr gfxBlendFamily gfxBlendFamilyAvx2 = gfxMakeSimdFamily<Avx2>();
