// The SSSE3 family: the 24-bit layer operations, whose alphas pshufb spreads over three bytes per
// pixel. Everything else SSSE3 would run is SSE2's.
#include "bitmaps/kernels/gfxBlendSse2.h"
#include "bitmaps/kernels/gfxBlendSimd.h"

constexpr gfxBlendFamily gfxBlendFamilySsse3 = gfxMakeSimdFamily<Ssse3>();
