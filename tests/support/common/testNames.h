// Names by which tests and benchmarks print what they exercise, spelled as the host calls it.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"

// The bitmap method that performs the operation ("blitAlpha", ...); "?" for a value beyond the four.
const char* opName(gfxBlendOp op);
