// The SSE2 family: 8 pixels of 16 bits, 4 of 32 bits or 16 of 24 bits per step. The 24-bit layer
// operations need byte shuffles and are left to SSSE3.
#include "bitmaps/kernels/gfxBlendSse2.h"
#include "bitmaps/kernels/gfxBlendSimd.h"

constexpr gfxBlendFamily gfxBlendFamilySse2 = gfxMakeSimdFamily<Sse2>();
