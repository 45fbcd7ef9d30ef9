// The SIMD kernels, written once over a vector type V and stamped out per instruction set by the
// _sse2, _ssse3, _avx2 and _avx512 files, each of which defines V, includes this file and ends in
// gfxMakeSimdFamily<V>(): the table of every {operation, layout} the vector type covers. Everything
// here has internal linkage, so that code compiled for one instruction set never stands in for
// another's.
//
// Loop shape, the same for every instruction set: per row, a body of whole groups (one vector of
// pixels, three vectors for 24-bit pixels, so that every group starts on a pixel), unaligned loads
// and stores straight from and to the surfaces; then, where V has a half-width vector type
// (V::Half), at most one group of that width, so that a row shorter than a wide group still runs
// at vector speed; then the rest of the row, fewer pixels than the last group. Where the instruction
// set has masked loads and stores (AVX-512 of single bytes; AVX2 of 32-bit lanes, the last one to
// three bytes moved one by one), the rest is one more group whose loads and stores reach its own
// bytes alone; elsewhere (SSE2) it is copied into a buffer on the stack, blended there as one
// group, and only its own bytes copied back. Either way no byte past the row's last pixel is read
// or written, and the rest's layer bytes pass through the stack. There is no head that aligns the target:
// aligned and unaligned targets measured within a tenth of each other.
//
// The arithmetic is that of the generic kernels, rearranged where the rearrangement is exact:
// - 8-bit channels, in 16-bit lanes that hold the even bytes (masked) and the odd bytes (shifted
//   down): p = (x - d) * a mod 2^16, then (p >> 8) + d mod 2^8 is the byte
//   d + floor((x - d) * a / 256): for x < d the wrapped product is 2^16 + (x - d) * a, whose high
//   byte is 256 + floor((x - d) * a / 256), and the carry out of the byte drops off. The tint is
//   x = (s * t) >> 8, taken as the high half of (256 s) * t.
// - 16-bit fields, one pixel per 16-bit lane: field values f (at most 6 bits) give
//   (x - d) * a within +-16065, so an arithmetic shift by 8 is the floor; or, for a field taken
//   at 32 times its value, the high half of (32 (x - d)) * (8 a) is the same floor in one step.
//   No field result leaves its field, so the pixel is (d & masks) plus each field's change
//   shifted into place, in 16-bit arithmetic. The tinted value (f t) >> width is the high half
//   of the field left in place times the tint shifted up to make up the difference.
#pragma once

#include "bitmaps/kernels/gfxBlendFamilies.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// How far ahead of the group, in source bytes, the layer operations prefetch their three read
// streams. With the layer as a third stream the hardware's prefetcher falls behind on frames that
// come from main memory (a 1920x1080 layer blend moved about 0.7 of the bytes a two-stream blend
// moves); a few kilobytes ahead keeps all three in flight. The operations without a layer stream
// fare as well without.
constexpr std::size_t kLayerPrefetchBytes = 4096;

// The tail's bytes into the stack buffer: by masked moves where V has them for every byte (whole
// vectors of the buffer, zeros past the tail's bytes, which the group then reads back at the same
// width), else by memcpy of the bytes alone.
template <class V> inline void tailIn(uint8_t* buffer, const uint8_t* from, std::size_t bytes) {
    if constexpr (V::maskedTail(1))
        V::maskedIn(buffer, from, bytes);
    else
        std::memcpy(buffer, from, bytes);
}

// The loads and stores of a group that lies wholly inside the row; j counts the group's vectors.
template <class V> struct WholeIo {
    typename V::R load(const uint8_t* p, int) const { return V::load(p); }
    void store(uint8_t* p, int, typename V::R v) const { V::store(p, v); }
};

// The rows of the job, in the loop shape of the banner. Group<W, kTinted, kLayered> is built once
// per call from the job (its constants) for each vector type W it runs at, and blends kPixels
// pixels of kPixelBytes bytes at (source, target, layer) through the loads and stores of an Io.
// The last group of a row runs at the narrow width: V::Half where V has one, else V itself. Where
// that type has masked moves for the pixel size (maskedTail), the rest of the row is one group
// through its TailIo, whose masks cover the rest's bytes alone; its layer bytes still pass through
// the stack.
template <class V, template <class, bool, bool> class Group, bool kTinted, bool kLayered>
inline void walkRows(const gfxBlendJob& job) {
    const int32_t columns = job.columns, rows = job.rows;
    if (columns < 1 || rows < 1) return;
    using Wide = Group<V, kTinted, kLayered>;
    using HalfV = typename V::Half;
    constexpr bool kHasHalf = !std::is_void<HalfV>::value;
    using NarrowV = std::conditional_t<kHasHalf, HalfV, V>;
    using Narrow = Group<NarrowV, kTinted, kLayered>;
    constexpr int kPixelBytes = Wide::kPixelBytes;
    constexpr bool kMasked = NarrowV::maskedTail(kPixelBytes);
    constexpr int kWidePixels = Wide::kPixels, kNarrowPixels = Narrow::kPixels;
    // The buffers hold whole narrow vectors, so that masked moves fill them whole.
    constexpr int kChunk = NarrowV::kBytes;
    constexpr int kTailBytes = (kNarrowPixels * kPixelBytes + kChunk - 1) / kChunk * kChunk;
    constexpr int kTailLayerBytes = (kNarrowPixels + kChunk - 1) / kChunk * kChunk;
    const Wide wide(job);
    const Narrow narrow(job);
    alignas(64) uint8_t tailSource[kMasked ? 1 : kTailBytes] = {};
    alignas(64) uint8_t tailTarget[kMasked ? 1 : kTailBytes] = {};
    alignas(64) uint8_t tailLayer[kTailLayerBytes] = {};
    gfxForEachRow(job, [&](const uint8_t* s, uint8_t* d, const uint8_t* l) {
        int32_t left = columns;
        for (; left >= kWidePixels; left -= kWidePixels) {
            if constexpr (kLayered) {
                // Prefetches never fault, so reaching past the last row is harmless.
                __builtin_prefetch(s + kLayerPrefetchBytes);
                __builtin_prefetch(d + kLayerPrefetchBytes, 1);
                __builtin_prefetch(l + kLayerPrefetchBytes / kPixelBytes);
            }
            wide(s, d, l, WholeIo<V>());
            s += kWidePixels * kPixelBytes;
            d += kWidePixels * kPixelBytes;
            if (kLayered) l += kWidePixels;
        }
        if constexpr (kHasHalf) {
            if (left >= kNarrowPixels) {
                narrow(s, d, l, WholeIo<NarrowV>());
                s += kNarrowPixels * kPixelBytes;
                d += kNarrowPixels * kPixelBytes;
                if (kLayered) l += kNarrowPixels;
                left -= kNarrowPixels;
            }
        }
        if (!left) return;
        const std::size_t bytes = static_cast<std::size_t>(left) * kPixelBytes;
        if (kLayered) tailIn<NarrowV>(tailLayer, l, static_cast<std::size_t>(left));
        if constexpr (kMasked) {
            narrow(s, d, tailLayer, typename NarrowV::TailIo(bytes));
        } else {
            tailIn<NarrowV>(tailSource, s, bytes);
            tailIn<NarrowV>(tailTarget, d, bytes);
            narrow(tailSource, tailTarget, tailLayer, WholeIo<NarrowV>());
            std::memcpy(d, tailTarget, bytes);
        }
    });
}

// ---- 8-bit channels -------------------------------------------------------------------------

// The blend of every byte of s over d: even bytes with the lanes alphaEven, odd bytes with alphaOdd
// (and, tinted, after the tint lanes tintEven, tintOdd).
template <class V, bool kTinted>
inline typename V::R blendBytes(typename V::R s, typename V::R d, typename V::R alphaEven,
                                typename V::R alphaOdd, typename V::R tintEven, typename V::R tintOdd) {
    const typename V::R low = V::set16(0x00FF), high = V::set16(-256);
    typename V::R sEven, sOdd;
    if constexpr (kTinted) {
        // (256 s * t) >> 16 is (s * t) >> 8, with the byte moved to the top of its lane first.
        sEven = V::mulhiu16(V::template slli16<8>(s), tintEven);
        sOdd = V::mulhiu16(V::and_(s, high), tintOdd);
    } else {
        sEven = V::and_(s, low);
        sOdd = V::template srli16<8>(s);
    }
    const typename V::R dEven = V::and_(d, low), dOdd = V::template srli16<8>(d);
    const typename V::R pEven = V::mullo16(V::sub16(sEven, dEven), alphaEven);
    const typename V::R pOdd = V::mullo16(V::sub16(sOdd, dOdd), alphaOdd);
    return V::add8(V::or_(V::template srli16<8>(pEven), V::and_(pOdd, high)), d);
}

// Xrgb8888 (and the lanes of the MMX class): bytes 0 to 2 blended, byte 3 written 0.
template <class V, bool kTinted, bool kLayered> struct Xrgb8888Group {
    using R = typename V::R;
    static constexpr int kPixels = V::kBytes / 4, kPixelBytes = 4;
    R alphaBytes, alpha, tintEven, tintOdd, keep;
    // Tint lanes: even lanes hold bytes 0 and 2 (blue, red), odd lanes bytes 1 and 3 (green, none).
    explicit Xrgb8888Group(const gfxBlendJob& job)
        : alphaBytes(V::set8(job.alpha)), alpha(V::set16(job.alpha)),
          tintEven(V::set32(static_cast<int32_t>(job.tint[2] | static_cast<uint32_t>(job.tint[0]) << 16))),
          tintOdd(V::set32(job.tint[1])), keep(V::set32(0x00FFFFFF)) {}
    template <class Io> void operator()(const uint8_t* s, uint8_t* d, const uint8_t* l, const Io& io) const {
        R a = alpha;
        if constexpr (kLayered) a = V::alpha32FromLayer(l, alphaBytes);
        io.store(
            d, 0,
            V::and_(blendBytes<V, kTinted>(io.load(s, 0), io.load(d, 0), a, a, tintEven, tintOdd), keep));
    }
};

// Rgb24 as a stream of bytes in groups of three vectors (kBytes pixels); byte k of a group belongs
// to pixel k / 3 and is blue, green or red as k % 3 is 0, 1 or 2.
template <class V, bool kTinted, bool kLayered> struct Rgb24Group {
    using R = typename V::R;
    static constexpr int kPixels = V::kBytes, kPixelBytes = 3;
    R alphaBytes, alpha, tintEven[3], tintOdd[3];
    explicit Rgb24Group(const gfxBlendJob& job) : alphaBytes(V::set8(job.alpha)), alpha(V::set16(job.alpha)) {
        // Blue, green, red over and over: four pixels make 12 bytes, and 3 * kBytes is a multiple of 12.
        alignas(64) uint8_t pattern[3 * V::kBytes];
        const uint8_t fourPixels[12] = {job.tint[2], job.tint[1], job.tint[0], job.tint[2],
                                        job.tint[1], job.tint[0], job.tint[2], job.tint[1],
                                        job.tint[0], job.tint[2], job.tint[1], job.tint[0]};
        for (int k = 0; k < 3 * V::kBytes; k += 12)
            std::memcpy(pattern + k, fourPixels, 12);
        for (int j = 0; j < 3; ++j) {
            const R t = V::load(pattern + j * V::kBytes);
            tintEven[j] = V::and_(t, V::set16(0x00FF));
            tintOdd[j] = V::template srli16<8>(t);
        }
    }
    template <class Io> void operator()(const uint8_t* s, uint8_t* d, const uint8_t* l, const Io& io) const {
        R aEven[3] = {alpha, alpha, alpha}, aOdd[3] = {alpha, alpha, alpha};
        if constexpr (kLayered) V::alpha24FromLayer(l, alphaBytes, aEven, aOdd);
        for (int j = 0; j < 3; ++j) {
            const uint8_t* sj = s + j * V::kBytes;
            uint8_t* dj = d + j * V::kBytes;
            io.store(dj, j,
                     blendBytes<V, kTinted>(io.load(sj, j), io.load(dj, j), aEven[j], aOdd[j], tintEven[j],
                                            tintOdd[j]));
        }
    }
};

// ---- 16-bit fields --------------------------------------------------------------------------

template <int kPos, int kWidth> struct Field {
    static constexpr int pos = kPos, width = kWidth;
    static constexpr int values = (1 << kWidth) - 1;
    static constexpr int mask = values << kPos;
    static constexpr bool top = kPos + kWidth == 16;
    // Each field takes the cheaper of two forms (counted in operations): its value (shift and
    // mask, multiply, arithmetic shift) or 32 times its value (mask and shift, one high multiply).
    static constexpr int valueTake = kPos == 0 || top ? 1 : 2;
    static constexpr int scaledTake = kPos == 5 ? 1 : 2;
    static constexpr bool scaled = 2 * scaledTake + 2 < 2 * valueTake + 3;
    // Tinted, x = (f t) >> width comes from the field in place as the high half of
    // (f << pos) * (t << (16 - pos - width)); at 32 times its value the factor is 2^5 larger and
    // the bits below the field's are masked off, which needs pos >= 5 to keep the factor in 16 bits.
    static constexpr bool tintScaled = kPos >= 5 && 3 + scaledTake + 2 < 2 + valueTake + 3;
    static constexpr int tintShift = 16 - kPos - kWidth + (tintScaled ? 5 : 0);
};

template <class R_, class G_, class B_> struct Fields {
    using R = R_;
    using G = G_;
    using B = B_;
    static constexpr int kMasks = R::mask | G::mask | B::mask;
};

using Fields565 = Fields<Field<11, 5>, Field<5, 6>, Field<0, 5>>;
using Fields555 = Fields<Field<10, 5>, Field<5, 5>, Field<0, 5>>;

template <class V, class F> inline typename V::R fieldValue(typename V::R p) {
    if constexpr (F::top)
        return V::template srli16<F::pos>(p);
    else if constexpr (F::pos == 0)
        return V::and_(p, V::set16(F::values));
    else
        return V::and_(V::template srli16<F::pos>(p), V::set16(F::values));
}

template <class V, class F> inline typename V::R fieldTimes32(typename V::R p) {
    if constexpr (F::pos == 5)
        return V::and_(p, V::set16(F::values << 5));
    else if constexpr (F::pos > 5)
        return V::and_(V::template srli16<F::pos - 5>(p), V::set16(F::values << 5));
    else
        return V::and_(V::template slli16<5 - F::pos>(p), V::set16(F::values << 5));
}

template <int kShift, class V> inline typename V::R shiftLeft(typename V::R v) {
    if constexpr (kShift == 0)
        return v;
    else
        return V::template slli16<kShift>(v);
}

// The change of one field, in place. `tint` is the field's cut-down tint << F::tintShift.
template <class V, class F, bool kTinted>
inline typename V::R fieldChange(typename V::R s, typename V::R d, typename V::R a, typename V::R a8,
                                 typename V::R tint) {
    using R = typename V::R;
    constexpr bool scaled = kTinted ? F::tintScaled : F::scaled;
    R x;
    if constexpr (kTinted && scaled)
        x = V::and_(V::mulhiu16(V::and_(s, V::set16(F::mask)), tint), V::set16(F::values << 5));
    else if constexpr (kTinted)
        x = V::mulhiu16(V::and_(s, V::set16(F::mask)), tint);
    else if constexpr (scaled)
        x = fieldTimes32<V, F>(s);
    else
        x = fieldValue<V, F>(s);
    if constexpr (scaled)
        return shiftLeft<F::pos, V>(V::mulhi16(V::sub16(x, fieldTimes32<V, F>(d)), a8));
    else
        return shiftLeft<F::pos, V>(V::template srai16<8>(V::mullo16(V::sub16(x, fieldValue<V, F>(d)), a)));
}

// The 16-bit layout L's fields, one pixel per 16-bit lane.
template <class L> struct Fields16 {
    template <class V, bool kTinted, bool kLayered> struct Group {
        using R = typename V::R;
        static constexpr int kPixels = V::kBytes / 2, kPixelBytes = 2;
        R alphaBytes, alpha, alpha8, tintR, tintG, tintB, masks;
        explicit Group(const gfxBlendJob& job)
            : alphaBytes(V::set8(job.alpha)), alpha(V::set16(job.alpha)), alpha8(V::set16(job.alpha << 3)),
              tintR(V::set16(job.tint[0] >> (8 - L::R::width) << L::R::tintShift)),
              tintG(V::set16(job.tint[1] >> (8 - L::G::width) << L::G::tintShift)),
              tintB(V::set16(job.tint[2] >> (8 - L::B::width) << L::B::tintShift)),
              masks(V::set16(L::kMasks)) {}
        template <class Io>
        void operator()(const uint8_t* sp, uint8_t* dp, const uint8_t* l, const Io& io) const {
            R a = alpha, a8 = alpha8;
            if constexpr (kLayered) {
                a = V::alpha16FromLayer(l, alphaBytes);
                a8 = V::template slli16<3>(a);
            }
            const R s = io.load(sp, 0), d = io.load(dp, 0);
            R r = V::and_(d, masks);
            r = V::add16(r, fieldChange<V, typename L::R, kTinted>(s, d, a, a8, tintR));
            r = V::add16(r, fieldChange<V, typename L::G, kTinted>(s, d, a, a8, tintG));
            r = V::add16(r, fieldChange<V, typename L::B, kTinted>(s, d, a, a8, tintB));
            io.store(dp, 0, r);
        }
    };
};

template <class V, class L, bool kTinted, bool kLayered> void blendFields16(const gfxBlendJob& job) {
    walkRows<V, Fields16<L>::template Group, kTinted, kLayered>(job);
}
template <class V, bool kTinted, bool kLayered> void blendRgb24(const gfxBlendJob& job) {
    walkRows<V, Rgb24Group, kTinted, kLayered>(job);
}
template <class V, bool kTinted, bool kLayered> void blendXrgb8888(const gfxBlendJob& job) {
    walkRows<V, Xrgb8888Group, kTinted, kLayered>(job);
}

// ---- the family -----------------------------------------------------------------------------

// The table of the vector type V: every operation on 565, 555, 24-bit and x888, and the alpha-layer
// lanes of the MMX class, each where V::covers(operation, layout) says so (an instruction set may
// leave a pair to another family, as SSE2 leaves the 24-bit layer operations to SSSE3).
template <class V, bool kTinted, bool kLayered> constexpr void gfxAddSimdOperation(gfxBlendFamily& family) {
    constexpr gfxBlendOp op = kTinted ? (kLayered ? gfxBlendOp::TintedAlphaLayer : gfxBlendOp::Tinted)
                                      : (kLayered ? gfxBlendOp::AlphaLayer : gfxBlendOp::Alpha);
    gfxBlendKernel(&row)[kGfxBlendLayouts] = family.kernel[gfxBlendIndex(op)];
    if constexpr (V::covers(op, gfxPixelLayout::Rgb565))
        row[gfxBlendIndex(gfxPixelLayout::Rgb565)] = blendFields16<V, Fields565, kTinted, kLayered>;
    if constexpr (V::covers(op, gfxPixelLayout::Rgb555))
        row[gfxBlendIndex(gfxPixelLayout::Rgb555)] = blendFields16<V, Fields555, kTinted, kLayered>;
    if constexpr (V::covers(op, gfxPixelLayout::Rgb24))
        row[gfxBlendIndex(gfxPixelLayout::Rgb24)] = blendRgb24<V, kTinted, kLayered>;
    if constexpr (V::covers(op, gfxPixelLayout::Xrgb8888))
        row[gfxBlendIndex(gfxPixelLayout::Xrgb8888)] = blendXrgb8888<V, kTinted, kLayered>;
    if constexpr (op == gfxBlendOp::AlphaLayer && V::covers(op, gfxPixelLayout::Lanes32))
        row[gfxBlendIndex(gfxPixelLayout::Lanes32)] = blendXrgb8888<V, false, true>;
}

template <class V> constexpr gfxBlendFamily gfxMakeSimdFamily() {
    gfxBlendFamily family{};
    gfxAddSimdOperation<V, false, false>(family);
    gfxAddSimdOperation<V, false, true>(family);
    gfxAddSimdOperation<V, true, false>(family);
    gfxAddSimdOperation<V, true, true>(family);
    return family;
}

} // namespace
