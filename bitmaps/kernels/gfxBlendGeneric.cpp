// The generic kernels: the blend formula of gfxBlendKernels.h, pixel by pixel, for any masks. They
// always compile, every faster kernel must write the same bytes, and they are the last link of
// every fallback chain.
//
// One template per operation pair (tinted or not, layered or not) over a pixel traits type that
// knows the pixel's size, how it is read and written, and how the job's format becomes the three
// channel masks, tint factors and tint shifts. Everything that depends only on the call is worked
// out before the first row; the loop body has no branch beyond its loop tests.
#include "bitmaps/kernels/gfxBlendFamilies.h"

#include <cstdint>

namespace {

struct Channels {
    uint32_t mask[3];
    uint32_t tint[3];      // the factor of X_c
    uint32_t tintShift[3]; // the shift of X_c
};

uint32_t clampShift(int32_t value, int32_t high) {
    return static_cast<uint32_t>(value < 0 ? 0 : value > high ? high : value);
}

// 16-bit words, least significant byte first; any masks; the tint is cut down to the channel width.
struct Pixel16 {
    static constexpr int kBytes = 2;
    static uint32_t load(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
    static void store(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    static Channels channels(const gfxBlendJob& job) {
        Channels c;
        for (int i = 0; i < 3; ++i) {
            c.mask[i] = job.format.mask[i];
            c.tint[i] = static_cast<uint32_t>(job.tint[i]) >> clampShift(8 - job.format.bits[i], 8);
            c.tintShift[i] = clampShift(job.format.bits[i], 31);
        }
        return c;
    }
};

// Three bytes, blue first; the masks are fixed and the format is not read.
struct Pixel24 {
    static constexpr int kBytes = 3;
    static uint32_t load(const uint8_t* p) {
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    }
    static void store(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
    static Channels channels(const gfxBlendJob& job) {
        Channels c = {{0xFF0000u, 0xFF00u, 0xFFu}, {job.tint[0], job.tint[1], job.tint[2]}, {8, 8, 8}};
        return c;
    }
};

// 32-bit words, least significant byte first; any masks; the tint is used whole and shifted by the
// channel width.
struct Pixel32 {
    static constexpr int kBytes = 4;
    static uint32_t load(const uint8_t* p) {
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    static void store(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
    static Channels channels(const gfxBlendJob& job) {
        Channels c;
        for (int i = 0; i < 3; ++i) {
            c.mask[i] = job.format.mask[i];
            c.tint[i] = job.tint[i];
            c.tintShift[i] = clampShift(job.format.bits[i], 31);
        }
        return c;
    }
};

// r = (D + (((S - D) * a) >> 8)) & m, wrapping, logical shift: with masks above bit 23 the
// product leaves the signed range and only this form gives the defined bits.
inline uint32_t mixChannel(uint32_t x, uint32_t d, uint32_t a, uint32_t m) {
    const uint32_t s = x & m;
    const uint32_t t = d & m;
    return (t + (((s - t) * a) >> 8)) & m;
}

template <class Pixel, bool kTinted, bool kLayered> void blendGeneric(const gfxBlendJob& job) {
    const int32_t columns = job.columns, rows = job.rows;
    if (columns < 1 || rows < 1) return;
    const Channels c = Pixel::channels(job);
    const uint32_t alpha = job.alpha;
    gfxForEachRow(job, [&](const uint8_t* s, uint8_t* d, const uint8_t* l) {
        for (int32_t column = 0; column < columns; ++column) {
            uint32_t x = Pixel::load(s);
            if (kTinted) {
                x = (((x & c.mask[0]) * c.tint[0]) >> c.tintShift[0] & c.mask[0]) |
                    (((x & c.mask[1]) * c.tint[1]) >> c.tintShift[1] & c.mask[1]) |
                    (((x & c.mask[2]) * c.tint[2]) >> c.tintShift[2] & c.mask[2]);
            }
            uint32_t a = alpha;
            if (kLayered) {
                const uint32_t layer = *l++;
                a = alpha >= layer ? alpha - layer : 0;
            }
            const uint32_t target = Pixel::load(d);
            Pixel::store(d, mixChannel(x, target, a, c.mask[0]) | mixChannel(x, target, a, c.mask[1]) |
                                mixChannel(x, target, a, c.mask[2]));
            s += Pixel::kBytes;
            d += Pixel::kBytes;
        }
    });
}

} // namespace

// The lane algorithm one lane at a time: lanes 0 to 3 hold bytes 0 to 3, the alpha lanes are
// (e, e, e, 0); products and their difference wrap at 2^16, the sum with the target lane saturates
// at 0xFFFF, lane 3 is masked to 0 and the pack saturates at 0xFF.
void gfxBlendAlphaLayerLanesPortable(const gfxBlendJob& job) {
    const int32_t columns = job.columns, rows = job.rows;
    if (columns < 1 || rows < 1) return;
    const uint32_t alpha = job.alpha;
    gfxForEachRow(job, [&](const uint8_t* s, uint8_t* d, const uint8_t* l) {
        for (int32_t column = 0; column < columns; ++column) {
            const uint32_t layer = *l++;
            const uint32_t e = alpha > layer ? alpha - layer : 0;
            const uint32_t alphaLane[4] = {e, e, e, 0};
            const uint32_t keepLane[4] = {0xFF, 0xFF, 0xFF, 0};
            for (int lane = 0; lane < 4; ++lane) {
                const uint32_t difference =
                    ((s[lane] * alphaLane[lane]) - (d[lane] * alphaLane[lane])) & 0xFFFF;
                uint32_t sum = (difference >> 8) + d[lane];
                if (sum > 0xFFFF) sum = 0xFFFF;
                sum &= keepLane[lane];
                d[lane] = static_cast<uint8_t>(sum > 0xFF ? 0xFF : sum);
            }
            s += 4;
            d += 4;
        }
    });
}

namespace {

// The four operations on one pixel traits type, in the layout's column.
template <class Pixel> constexpr void addGenericLayout(gfxBlendFamily& family, gfxPixelLayout layout) {
    const std::size_t l = gfxBlendIndex(layout);
    family.kernel[gfxBlendIndex(gfxBlendOp::Alpha)][l] = blendGeneric<Pixel, false, false>;
    family.kernel[gfxBlendIndex(gfxBlendOp::AlphaLayer)][l] = blendGeneric<Pixel, false, true>;
    family.kernel[gfxBlendIndex(gfxBlendOp::Tinted)][l] = blendGeneric<Pixel, true, false>;
    family.kernel[gfxBlendIndex(gfxBlendOp::TintedAlphaLayer)][l] = blendGeneric<Pixel, true, true>;
}

constexpr gfxBlendFamily makeGenericFamily() {
    gfxBlendFamily family{};
    addGenericLayout<Pixel16>(family, gfxPixelLayout::Rgb16);
    addGenericLayout<Pixel24>(family, gfxPixelLayout::Rgb24);
    addGenericLayout<Pixel32>(family, gfxPixelLayout::Rgb32);
    family.kernel[gfxBlendIndex(gfxBlendOp::AlphaLayer)][gfxBlendIndex(gfxPixelLayout::Lanes32)] =
        gfxBlendAlphaLayerLanesPortable;
    return family;
}

} // namespace

constexpr gfxBlendFamily gfxBlendFamilyGeneric = makeGenericFamily();
