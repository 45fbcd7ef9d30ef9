/*
 * Works out the expected result of a blend one pixel at a time. referenceBlend walks the job by
 * row and column, loads source and target, and stores what referencePixel returns over the target.
 * referencePixel first settles the effective alpha, then either hands the pixel to lanesPixel or
 * works channel by channel through the masks.
 */
#include "blendReference.h"

namespace {

// Rounds toward minus infinity, where plain C++ division rounds toward zero: -1 gives -1 and -257
// gives -2.
int floorDiv256(int v) {
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

uint32_t lanesPixel(uint32_t s, uint32_t d, uint32_t e) {
    uint32_t r = 0;
    for (int byte = 0; byte < 3; ++byte) {
        const int sb = static_cast<int>(s >> (8 * byte) & 0xFF),
                  db = static_cast<int>(d >> (8 * byte) & 0xFF);
        // With s = 0, d = 255 and e = 128 the product is -32640, its floor is -128 and the byte
        // becomes 127; truncation would give 128.
        r |= static_cast<uint32_t>(db + floorDiv256((sb - db) * static_cast<int>(e))) << (8 * byte);
    }
    return r;
}

} // namespace

bool isLayered(gfxBlendOp op) {
    return op == gfxBlendOp::AlphaLayer || op == gfxBlendOp::TintedAlphaLayer;
}

bool isTinted(gfxBlendOp op) {
    return op == gfxBlendOp::Tinted || op == gfxBlendOp::TintedAlphaLayer;
}

uint32_t referencePixel(gfxBlendOp op, gfxPixelLayout layout, const gfxBlendFormat& format, uint32_t s,
                        uint32_t d, uint8_t alpha, uint8_t layer, const uint8_t tint[3]) {
    const bool layered = isLayered(op), tinted = isTinted(op);
    // The layer byte is subtracted from alpha and stops at 0: alpha 200 with layer 50 gives 150,
    // with layer 220 gives 0.
    const uint32_t a = !layered ? alpha : alpha >= layer ? alpha - layer : 0;
    if (layout == gfxPixelLayout::Lanes32) return lanesPixel(s, d, a);

    const bool is24 = layout == gfxPixelLayout::Rgb24;
    const bool is16 = bytesPerPixel(layout) == 2;
    const uint32_t fixed24[3] = {0xFF0000, 0xFF00, 0xFF};
    uint32_t x = 0, r = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = is24 ? fixed24[c] : format.mask[c];
        const int32_t bits = is24 ? 8 : format.bits[c];
        if (!tinted) {
            x |= s & m;
        } else if (is16) {
            // The 8-bit tint is cut to the channel's width. For 5 bits, 255 >> 3 is 31, and a full
            // blue of 31 becomes 31 * 31 >> 5 = 30. The clamps keep the shift counts in range.
            const int32_t cut = 8 - bits < 0 ? 0 : 8 - bits > 8 ? 8 : 8 - bits;
            x |= (((s & m) * (static_cast<uint32_t>(tint[c]) >> cut)) >> (bits < 0    ? 0
                                                                          : bits > 31 ? 31
                                                                                      : bits)) &
                 m;
        } else {
            x |= (((s & m) * tint[c]) >> (bits < 0 ? 0 : bits > 31 ? 31 : bits)) & m;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = is24 ? fixed24[c] : format.mask[c];
        const uint32_t S = x & m, D = d & m;
        // S - D may wrap below zero. For a mask under bit 24 the error lands above the mask and is
        // cut off: S = 0, D = 31, a = 128 gives 15.
        r |= (D + (((S - D) * a) >> 8)) & m;
    }
    return r;
}

void referenceBlend(gfxBlendOp op, gfxPixelLayout layout, const gfxBlendJob& job) {
    const int bytes = bytesPerPixel(layout);
    const bool layered = isLayered(op);
    for (int32_t row = 0; row < job.rows; ++row)
        for (int32_t column = 0; column < job.columns; ++column) {
            const uint8_t* s = job.src + static_cast<intptr_t>(row) * job.srcPitch + column * bytes;
            uint8_t* d = job.dst + static_cast<intptr_t>(row) * job.dstPitch + column * bytes;
            // The layer has one byte per pixel and is read for layered operations only, so other
            // jobs need not supply one.
            const uint8_t layer =
                layered ? job.layer[static_cast<intptr_t>(row) * job.layerPitch + column] : 0;
            storePixel(d, bytes,
                       referencePixel(op, layout, job.format, loadPixel(s, bytes), loadPixel(d, bytes),
                                      job.alpha, layer, job.tint));
        }
}
