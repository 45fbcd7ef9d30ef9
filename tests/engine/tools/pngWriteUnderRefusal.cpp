// Writes one fixed picture as a PNG: for the sweep that refuses each heap request of the write in
// turn (pngWriteRefusalTest).
//   pngWriteUnderRefusal PATH           exit 0: written, 1: refused (false, with a reason)
//   pngWriteUnderRefusal PATH --before  exit 0 at once, just before the write (to count up to it)
#include "engine/gfxPng.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Enough to make the compressor match, with noise in it so that it also writes literals.
    std::vector<uint8_t> pixels(96 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i / 9 + ((i * 2654435761u) >> 28));
    std::string error;
    error.reserve(256);
    if (argc > 2) return 0;
    if (gfxWritePng(argv[1], 96, 64, 4, pixels.data(), 96 * 4, &error)) return 0;
    return error.empty() ? 3 : 1;
}
