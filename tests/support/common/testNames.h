// Names by which tests and benchmarks print what they exercise, spelled as the host calls it.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"

// The bitmap method that performs the operation ("blitAlpha", ...); "?" for a value beyond the four.
const char* opName(gfxBlendOp op);
// The instruction set as GFXDD7_DISABLE names it ("sse2", ...), "generic" for the plain kernels; "?"
// beyond them.
const char* isaName(gfxInstructionSet isa);
// The kernel layout's short name ("565", "x888", "rgb16" for any 16-bit masks, ...); "?" beyond them.
const char* layoutName(gfxPixelLayout layout);
