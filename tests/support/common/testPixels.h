// Pixels as they lie in memory: 2, 3 or 4 bytes, little-endian, blue in byte 0 of a 24-bit pixel.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"

#include <cstdint>

// Bytes of one pixel of a kernel layout.
int bytesPerPixel(gfxPixelLayout layout);

// The `bytes` bytes at p as one value, byte 0 lowest; no byte beyond them is read.
uint32_t loadPixel(const uint8_t* p, int bytes);
// The low `bytes` bytes of v at p, byte 0 first; no byte beyond them is written.
void storePixel(uint8_t* p, int bytes, uint32_t v);
