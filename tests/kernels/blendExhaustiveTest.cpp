// Every kernel against the reference on whole small domains: all (source, target) channel pairs
// with every alpha, every (alpha, layer byte) pair, and every tint component with every source
// channel value. 8-bit channels take all 256 byte values; 16-bit layouts all field values, with
// the bits outside the masks set too.
#include "blendReference.h"
#include "kernelTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

int lowestBit(uint32_t m) {
    return m ? __builtin_ctz(m) : 0;
}
bool contiguous(uint32_t m) {
    return m && ((m >> lowestBit(m)) & ((m >> lowestBit(m)) + 1)) == 0;
}

// Pixel values indexed 0..size-1 such that every channel runs through all its values: the bytes
// of 8-bit layouts, the fields of 16-bit ones (each walked in its own order so that the channels
// do not move in step).
struct Domain {
    int bytes = 0;
    int size = 0;
    gfxBlendFormat format{};
    uint32_t pixel(int i, int salt) const {
        if (bytes != 2) {
            uint32_t v = 0;
            for (int b = 0; b < bytes; ++b)
                v |= static_cast<uint32_t>((i + 85 * b + salt) & 0xFF) << (8 * b);
            return v;
        }
        uint32_t v = 0, used = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t m = format.mask[c];
            const uint32_t field =
                static_cast<uint32_t>(i * (2 * c + 1) + 5 * c + salt) & (m >> lowestBit(m));
            v |= field << lowestBit(m);
            used |= m;
        }
        return v | (static_cast<uint32_t>(i * 0x9E37 + salt * 0x7F4A) & ~used & 0xFFFF);
    }
};

// 8-bit layouts whose masks are whole bytes, and 16-bit layouts with contiguous fields of at most
// six bits (wider fields are left to the random rectangles).
bool domainOf(const KernelPath& p, Domain* d) {
    d->bytes = bytesPerPixel(p.layout);
    d->format = p.format;
    if (d->bytes == 2) {
        for (uint32_t m : p.format.mask)
            if (!contiguous(m) || (m >> lowestBit(m)) > 63 || m > 0xFFFF) return false;
        d->size = 64;
        return true;
    }
    if (p.layout == gfxPixelLayout::Lanes32 || p.layout == gfxPixelLayout::Rgb24) {
        d->size = 256;
        return true;
    }
    for (uint32_t m : p.format.mask)
        if ((m >> lowestBit(m)) != 0xFF || lowestBit(m) % 8) return false;
    d->size = 256;
    return true;
}

// Kernels that must write the same bytes for one operation, rule and format share one run of
// the reference per case.
struct KernelGroup {
    std::string name;
    std::vector<KernelPath> members;
};

void PrintTo(const KernelGroup& group, std::ostream* os) {
    *os << group.name;
}

int ruleOf(gfxPixelLayout layout) {
    switch (layout) {
    case gfxPixelLayout::Rgb24:
        return 24;
    case gfxPixelLayout::Lanes32:
        return 0;
    default:
        return bytesPerPixel(layout) * 8;
    }
}

bool sameFormat(const gfxBlendFormat& a, const gfxBlendFormat& b) {
    for (int c = 0; c < 3; ++c)
        if (a.mask[c] != b.mask[c] || a.bits[c] != b.bits[c]) return false;
    return true;
}

class BlendExhaustive : public testing::TestWithParam<KernelGroup> {
protected:
    void SetUp() override { ASSERT_TRUE(domainOf(GetParam().members.front(), &_domain)); }

    // A grid of `columns` source values (column c takes value c mod size) over `rows` targets given
    // by `targetOf(row, column)`; layer bytes by `layerOf`. Built once, blended many times.
    template <class TargetOf, class LayerOf>
    void prepare(int columns, int rows, TargetOf targetOf, LayerOf layerOf) {
        const int bytes = _domain.bytes;
        _columns = columns;
        _rows = rows;
        _src.assign(static_cast<std::size_t>(columns) * rows * bytes, 0);
        _target.assign(_src.size(), 0);
        _layer.assign(static_cast<std::size_t>(columns) * rows, 0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const std::size_t at = static_cast<std::size_t>(r * columns + c) * bytes;
                storePixel(&_src[at], bytes, _domain.pixel(c % _domain.size, 0));
                storePixel(&_target[at], bytes, targetOf(r, c));
                _layer[r * columns + c] = layerOf(r, c);
            }
    }

    void check(uint8_t alpha, const uint8_t tint[3]) {
        const KernelPath& first = GetParam().members.front();
        gfxBlendJob job{};
        job.src = _src.data();
        job.srcPitch = _columns * _domain.bytes;
        job.dstPitch = _columns * _domain.bytes;
        job.layer = isLayered(first.op) ? _layer.data() : nullptr;
        job.layerPitch = _columns;
        job.columns = _columns;
        job.rows = _rows;
        job.alpha = alpha;
        if (tint) std::copy(tint, tint + 3, job.tint);
        job.format = first.format;
        std::vector<uint8_t> expected = _target;
        job.dst = expected.data();
        referenceBlend(first.op, first.layout, job);
        for (const KernelPath& p : GetParam().members) {
            std::vector<uint8_t> dst = _target;
            job.dst = dst.data();
            p.kernel(job);
            const std::string failure =
                firstDifference(p, job, _target.data(), expected.data(), dst.data(), dst.size());
            ASSERT_TRUE(failure.empty()) << p.name << ": " << failure;
        }
    }

    Domain _domain;
    int _columns = 0, _rows = 0;
    std::vector<uint8_t> _src, _target, _layer;
};

using BlendExhaustiveLayer = BlendExhaustive;
using BlendExhaustiveTint = BlendExhaustive;

// The grid width leaves a short tail after the wide body of every instruction set.
int gridColumns(const Domain& d) {
    return d.size + 3;
}

TEST_P(BlendExhaustive, AllChannelPairsAtEveryEffectiveAlpha) {
    const KernelPath& p = GetParam().members.front();
    const uint8_t tint[3] = {255, 255, 255};
    prepare(
        gridColumns(_domain), _domain.size, [&](int r, int) { return _domain.pixel(r, 17); },
        [](int, int) { return static_cast<uint8_t>(0); });
    for (int e : testAlphas()) {
        SCOPED_TRACE(testing::Message() << "effective alpha " << e);
        // The layer operations reach e from a constant alpha above it; without a layer the alpha is e.
        const int alpha = isLayered(p.op) ? e + (255 - e) * 3 / 7 : e;
        std::fill(_layer.begin(), _layer.end(), static_cast<uint8_t>(alpha - e));
        check(static_cast<uint8_t>(alpha), isTinted(p.op) ? tint : nullptr);
        if (HasFatalFailure()) return;
    }
}

TEST_P(BlendExhaustiveLayer, AllAlphaAndLayerBytePairs) {
    const uint8_t tint[3] = {200, 100, 255};
    std::mt19937 random(7);
    prepare(
        256, 8, [&](int, int) { return static_cast<uint32_t>(random()); },
        [](int, int c) { return static_cast<uint8_t>(c); });
    for (int alpha : testAlphas()) {
        SCOPED_TRACE(testing::Message() << "alpha " << alpha);
        check(static_cast<uint8_t>(alpha), tint);
        if (HasFatalFailure()) return;
    }
}

TEST_P(BlendExhaustiveTint, EveryTintComponentOnEverySourceValue) {
    std::mt19937 random(11);
    prepare(
        gridColumns(_domain), 16, [&](int, int) { return static_cast<uint32_t>(random()); },
        [&](int, int) { return static_cast<uint8_t>(random() % 3 ? random() % 64 : random()); });
    for (int t = 0; t < 256; ++t) {
        SCOPED_TRACE(testing::Message() << "tint " << t);
        const uint8_t tint[3] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t + 85),
                                 static_cast<uint8_t>(t + 170)};
        // At alpha 255 the result shows the tinted value to within one step, against 16 targets.
        check(255, tint);
        if (HasFatalFailure()) return;
    }
}

template <class Keep> std::vector<KernelGroup> groupsWhere(Keep keep) {
    std::vector<KernelGroup> groups;
    Domain unused;
    for (const KernelPath& p : allKernelPaths()) {
        if (!domainOf(p, &unused) || !keep(p)) continue;
        KernelGroup* group = nullptr;
        for (KernelGroup& g : groups) {
            const KernelPath& q = g.members.front();
            if (q.op == p.op && ruleOf(q.layout) == ruleOf(p.layout) &&
                (p.layout == gfxPixelLayout::Lanes32 || sameFormat(q.format, p.format)))
                group = &g;
        }
        if (!group) {
            std::string name = p.name;
            const std::string isa = std::string("_") + isaName(p.isa);
            name.erase(name.find(isa), isa.size());
            groups.push_back({name, {}});
            group = &groups.back();
        }
        // The lane kernels ignore the masks: one format is enough for them here.
        if (p.layout != gfxPixelLayout::Lanes32 || group->members.empty() ||
            sameFormat(group->members.front().format, p.format))
            group->members.push_back(p);
    }
    return groups;
}

std::string nameOf(const testing::TestParamInfo<KernelGroup>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kernels, BlendExhaustive,
                         testing::ValuesIn(groupsWhere([](const KernelPath&) { return true; })), nameOf);
INSTANTIATE_TEST_SUITE_P(Kernels, BlendExhaustiveLayer,
                         testing::ValuesIn(groupsWhere([](const KernelPath& p) { return isLayered(p.op); })),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(Kernels, BlendExhaustiveTint,
                         testing::ValuesIn(groupsWhere([](const KernelPath& p) { return isTinted(p.op); })),
                         nameOf);

} // namespace
