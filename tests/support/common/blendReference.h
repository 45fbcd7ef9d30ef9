// The plain reference of every blend: the formula written once, pixel by pixel, from row and
// column indices, sharing no code with the kernels.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"
#include "testPixels.h"

#include <cstdint>

// Which operations read the layer and which the tint, as the reference applies them.
bool isLayered(gfxBlendOp op);
bool isTinted(gfxBlendOp op);

// Blends job.src over job.dst as `op` on `layout` must. Lanes32 follows the rule the lane
// algorithm is meant to reproduce: bytes 0 to 2 become d + floor((s - d) * e / 256), byte 3 zero.
void referenceBlend(gfxBlendOp op, gfxPixelLayout layout, const gfxBlendJob& job);

// One pixel of the same rule, for messages and the worked examples.
uint32_t referencePixel(gfxBlendOp op, gfxPixelLayout layout, const gfxBlendFormat& format, uint32_t source,
                        uint32_t target, uint8_t alpha, uint8_t layer, const uint8_t tint[3]);
