// The SIMD kernels, written once over a vector type V and stamped out per instruction set by the
// _sse2, _ssse3 and _avx2 files, each of which defines V and includes this file. Everything here
// has internal linkage, so that code compiled for one instruction set never stands in for another's.
//
// Loop shape, the same for every instruction set: per row, a body of whole groups (one vector of
// pixels, three vectors for 24-bit pixels, so that every group starts on a pixel), unaligned loads
// and stores straight from and to the surfaces; then the rest of the row, fewer pixels than a
// group, copied into a buffer on the stack, blended there as one group, and only its own bytes
// copied back, so that no byte past the row's last pixel is read or written. There is no head
// that aligns the target: aligned and unaligned targets measured within a tenth of each other.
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

namespace {

// How far ahead of the group, in source bytes, the layer operations prefetch their three read
// streams. With the layer as a third stream the hardware's prefetcher falls behind on frames that
// come from main memory (a 1920x1080 layer blend moved about 0.7 of the bytes a two-stream blend
// moves); a few kilobytes ahead keeps all three in flight. The operations without a layer stream
// fare as well without.
constexpr std::size_t kLayerPrefetchBytes = 4096;

// Row walking with the stack tail; `group` blends one group at (source, target, layer).
template <int kGroupPixels, int kPixelBytes, bool kLayered, class Group>
inline void walkRows(const gfxBlendJob& job, const Group& group) {
    const int32_t columns = job.columns, rows = job.rows;
    if (columns < 1 || rows < 1) return;
    constexpr int kGroupBytes = kGroupPixels * kPixelBytes;
    alignas(32) uint8_t tailSource[kGroupBytes] = {};
    alignas(32) uint8_t tailTarget[kGroupBytes] = {};
    alignas(32) uint8_t tailLayer[kGroupPixels] = {};
    const int32_t body = columns - columns % kGroupPixels;
    const std::size_t tailBytes = static_cast<std::size_t>(columns - body) * kPixelBytes;
    gfxForEachRow(job, [&](const uint8_t* s, uint8_t* d, const uint8_t* l) {
        for (int32_t column = 0; column < body; column += kGroupPixels) {
            if constexpr (kLayered) {
                // Prefetches never fault, so reaching past the last row is harmless.
                __builtin_prefetch(s + kLayerPrefetchBytes);
                __builtin_prefetch(d + kLayerPrefetchBytes, 1);
                __builtin_prefetch(l + kLayerPrefetchBytes / kPixelBytes);
            }
            group(s, d, l);
            s += kGroupBytes;
            d += kGroupBytes;
            if (kLayered) l += kGroupPixels;
        }
        if (tailBytes) {
            std::memcpy(tailSource, s, tailBytes);
            std::memcpy(tailTarget, d, tailBytes);
            if (kLayered) std::memcpy(tailLayer, l, tailBytes / kPixelBytes);
            group(tailSource, tailTarget, tailLayer);
            std::memcpy(d, tailTarget, tailBytes);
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
template <class V, bool kTinted, bool kLayered> void blendXrgb8888(const gfxBlendJob& job) {
    using R = typename V::R;
    constexpr int kPixels = V::kBytes / 4;
    const R alphaBytes = V::set8(job.alpha);
    const R alpha = V::set16(job.alpha);
    // Tint lanes: even lanes hold bytes 0 and 2 (blue, red), odd lanes bytes 1 and 3 (green, none).
    const R tintEven = V::set32(static_cast<int32_t>(job.tint[2] | static_cast<uint32_t>(job.tint[0]) << 16));
    const R tintOdd = V::set32(job.tint[1]);
    const R keep = V::set32(0x00FFFFFF);
    walkRows<kPixels, 4, kLayered>(job, [&](const uint8_t* s, uint8_t* d, const uint8_t* l) {
        R a = alpha;
        if constexpr (kLayered) a = V::alpha32FromLayer(l, alphaBytes);
        V::store(d, V::and_(blendBytes<V, kTinted>(V::load(s), V::load(d), a, a, tintEven, tintOdd), keep));
    });
}

// Rgb24 as a stream of bytes in groups of three vectors (kBytes pixels); byte k of a group belongs
// to pixel k / 3 and is blue, green or red as k % 3 is 0, 1 or 2.
template <class V, bool kTinted, bool kLayered> void blendRgb24(const gfxBlendJob& job) {
    using R = typename V::R;
    constexpr int kPixels = V::kBytes;
    const R alphaBytes = V::set8(job.alpha);
    const R alpha = V::set16(job.alpha);
    R tintEven[3], tintOdd[3];
    alignas(32) uint8_t pattern[3 * V::kBytes];
    for (int k = 0; k < 3 * V::kBytes; ++k)
        pattern[k] = job.tint[2 - k % 3];
    for (int j = 0; j < 3; ++j) {
        const R t = V::load(pattern + j * V::kBytes);
        tintEven[j] = V::and_(t, V::set16(0x00FF));
        tintOdd[j] = V::template srli16<8>(t);
    }
    walkRows<kPixels, 3, kLayered>(job, [&](const uint8_t* s, uint8_t* d, const uint8_t* l) {
        R aEven[3] = {alpha, alpha, alpha}, aOdd[3] = {alpha, alpha, alpha};
        if constexpr (kLayered) V::alpha24FromLayer(l, alphaBytes, aEven, aOdd);
        for (int j = 0; j < 3; ++j) {
            const uint8_t* sj = s + j * V::kBytes;
            uint8_t* dj = d + j * V::kBytes;
            V::store(dj, blendBytes<V, kTinted>(V::load(sj), V::load(dj), aEven[j], aOdd[j], tintEven[j],
                                                tintOdd[j]));
        }
    });
}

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

template <class V, class L, bool kTinted, bool kLayered> void blendFields16(const gfxBlendJob& job) {
    using R = typename V::R;
    constexpr int kPixels = V::kBytes / 2;
    const R alphaBytes = V::set8(job.alpha);
    const R alpha = V::set16(job.alpha);
    const R alpha8 = V::set16(job.alpha << 3);
    const R tintR = V::set16(job.tint[0] >> (8 - L::R::width) << L::R::tintShift);
    const R tintG = V::set16(job.tint[1] >> (8 - L::G::width) << L::G::tintShift);
    const R tintB = V::set16(job.tint[2] >> (8 - L::B::width) << L::B::tintShift);
    const R masks = V::set16(L::kMasks);
    walkRows<kPixels, 2, kLayered>(job, [&](const uint8_t* sp, uint8_t* dp, const uint8_t* l) {
        R a = alpha, a8 = alpha8;
        if constexpr (kLayered) {
            a = V::alpha16FromLayer(l, alphaBytes);
            a8 = V::template slli16<3>(a);
        }
        const R s = V::load(sp), d = V::load(dp);
        R r = V::and_(d, masks);
        r = V::add16(r, fieldChange<V, typename L::R, kTinted>(s, d, a, a8, tintR));
        r = V::add16(r, fieldChange<V, typename L::G, kTinted>(s, d, a, a8, tintG));
        r = V::add16(r, fieldChange<V, typename L::B, kTinted>(s, d, a, a8, tintB));
        V::store(dp, r);
    });
}

} // namespace
