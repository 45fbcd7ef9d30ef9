// The "afternoon" baseline: each blend as a plain C loop, written the way one would write it
// without thought for speed (per pixel, per channel, the formula as it stands, the format's masks
// as constants), left to the compiler. Built twice: with the build's own flags and once more for
// this machine (-march=native); PLAIN_BLENDS_NAME names each copy's entry point.
//
// Per channel with mask m: r = (D + (((S - D) * a) >> 8)) & m, S and D the fields in place, a the
// constant alpha or alpha - L (0 below); tinted: S = ((s & m) * t >> bits) & m, t the tint
// component (cut down to the channel's width at 16 bits). The same bytes as the plug-in's kernels.
#include "bitmaps/kernels/gfxBlendKernels.h"

#include <cstddef>

#ifndef PLAIN_BLENDS_NAME
#error "PLAIN_BLENDS_NAME names this copy's entry point"
#endif

namespace {

struct F565 {
    static constexpr int bytes = 2;
    static constexpr uint32_t r = 0xF800, g = 0x07E0, b = 0x001F;
    static constexpr int rb = 5, gb = 6, bb = 5;
};
struct F555 {
    static constexpr int bytes = 2;
    static constexpr uint32_t r = 0x7C00, g = 0x03E0, b = 0x001F;
    static constexpr int rb = 5, gb = 5, bb = 5;
};
struct F24 {
    static constexpr int bytes = 3;
    static constexpr uint32_t r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    static constexpr int rb = 8, gb = 8, bb = 8;
};
struct F32 {
    static constexpr int bytes = 4;
    static constexpr uint32_t r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    static constexpr int rb = 8, gb = 8, bb = 8;
};

// Pixels as the format's word: 16 or 32 bits, or three bytes for 24-bit.
template <class F> struct Word { using type = uint8_t; };
template <> struct Word<F565> { using type = uint16_t; };
template <> struct Word<F555> { using type = uint16_t; };
template <> struct Word<F32> { using type = uint32_t; };

template <class F> uint32_t load(const typename Word<F>::type* p, int x) {
    if constexpr (F::bytes == 3)
        return p[3 * x] | p[3 * x + 1] << 8 | p[3 * x + 2] << 16;
    else
        return p[x];
}

template <class F> void store(typename Word<F>::type* p, int x, uint32_t v) {
    if constexpr (F::bytes == 3) {
        p[3 * x] = static_cast<uint8_t>(v);
        p[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        p[3 * x + 2] = static_cast<uint8_t>(v >> 16);
    } else {
        p[x] = static_cast<typename Word<F>::type>(v);
    }
}

inline uint32_t mix(uint32_t s, uint32_t d, uint32_t a, uint32_t m) {
    const uint32_t S = s & m, D = d & m;
    return (D + (((S - D) * a) >> 8)) & m;
}

template <class F, bool Layer, bool Tint> void blend(const gfxBlendJob& job) {
    using W = typename Word<F>::type;
    const int width = job.columns, height = job.rows;
    const uint32_t alpha = job.alpha;
    const uint32_t tr = F::bytes == 2 ? job.tint[0] >> (8 - F::rb) : job.tint[0];
    const uint32_t tg = F::bytes == 2 ? job.tint[1] >> (8 - F::gb) : job.tint[1];
    const uint32_t tb = F::bytes == 2 ? job.tint[2] >> (8 - F::bb) : job.tint[2];
    for (int y = 0; y < height; ++y) {
        const W* s = reinterpret_cast<const W*>(job.src + static_cast<size_t>(y) * job.srcPitch);
        W* d = reinterpret_cast<W*>(job.dst + static_cast<size_t>(y) * job.dstPitch);
        const uint8_t* l = Layer ? job.layer + static_cast<size_t>(y) * job.layerPitch : nullptr;
        for (int x = 0; x < width; ++x) {
            uint32_t sp = load<F>(s, x);
            const uint32_t dp = load<F>(d, x);
            uint32_t a = alpha;
            if (Layer) a = alpha >= l[x] ? alpha - l[x] : 0;
            if (Tint)
                sp = ((((sp & F::r) * tr) >> F::rb) & F::r) | ((((sp & F::g) * tg) >> F::gb) & F::g) |
                     ((((sp & F::b) * tb) >> F::bb) & F::b);
            store<F>(d, x, mix(sp, dp, a, F::r) | mix(sp, dp, a, F::g) | mix(sp, dp, a, F::b));
        }
    }
}

template <class F> gfxBlendKernel forOp(gfxBlendOp op) {
    switch (op) {
    case gfxBlendOp::Alpha:
        return blend<F, false, false>;
    case gfxBlendOp::AlphaLayer:
        return blend<F, true, false>;
    case gfxBlendOp::Tinted:
        return blend<F, false, true>;
    default:
        return blend<F, true, true>;
    }
}

} // namespace

// The loop for the operation on a layout: 565, 555, 24-bit or x888; null for any other.
gfxBlendKernel PLAIN_BLENDS_NAME(gfxBlendOp op, gfxPixelLayout layout) {
    switch (layout) {
    case gfxPixelLayout::Rgb565:
        return forOp<F565>(op);
    case gfxPixelLayout::Rgb555:
        return forOp<F555>(op);
    case gfxPixelLayout::Rgb24:
        return forOp<F24>(op);
    case gfxPixelLayout::Xrgb8888:
        return forOp<F32>(op);
    default:
        return nullptr;
    }
}
