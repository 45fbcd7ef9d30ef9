// Every kernel against the reference on seeded random rectangles: odd widths that end in every
// kind of loop tail, pitches with and without padding, rectangles that end on the last byte before
// an inaccessible page, random pixels, layers, alphas and tints. Every byte of the target buffer
// outside the rectangle, the padding between rows included, must keep its value, and the source
// and layer must not change. GFXDD7_KERNEL_SEED=<seed> reruns one iteration alone.
#include "blendReference.h"
#include "kernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

const int kWidths[] = {1,  2,  3,  4,  5,  7,  8,  9,  15,  16,  17,  31, 32,
                       33, 47, 48, 63, 64, 65, 95, 97, 127, 129, 255, 999};

uint8_t biasedByte(std::mt19937& random) {
    const uint8_t edges[] = {0, 1, 127, 128, 254, 255};
    return random() % 4 == 0 ? edges[random() % 6] : static_cast<uint8_t>(random());
}

void fillBiased(GuardedBuffer& buffer, std::mt19937& random) {
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer.data()[i] = biasedByte(random);
}

// The path's job over that memory, the layer only for a layer operation, alpha and tint drawn.
gfxBlendJob randomJob(const KernelPath& p, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                      const uint8_t* layer, int layerPitch, int columns, int rows, std::mt19937& random) {
    gfxBlendJob job{};
    job.src = src;
    job.srcPitch = srcPitch;
    job.dst = dst;
    job.dstPitch = dstPitch;
    job.layer = isLayered(p.op) ? layer : nullptr;
    job.layerPitch = layerPitch;
    job.columns = columns;
    job.rows = rows;
    job.alpha = biasedByte(random);
    for (uint8_t& t : job.tint)
        t = biasedByte(random);
    job.format = p.format;
    return job;
}

// Runs the job through the path's kernel and the reference on a copy of the target, and asserts
// that every byte of the target buffer is the reference's, the bytes before the first pixel are
// untouched, and the source and layer unchanged.
void expectReferenceResult(const KernelPath& p, const gfxBlendJob& job, GuardedBuffer& src,
                           GuardedBuffer& dst, GuardedBuffer& layer, std::size_t dstLead) {
    const std::vector<uint8_t> before(dst.data(), dst.data() + dst.size());
    const std::vector<uint8_t> srcBefore(src.data(), src.data() + src.size());
    const std::vector<uint8_t> layerBefore(layer.data(), layer.data() + layer.size());
    std::vector<uint8_t> expected = before;
    gfxBlendJob onCopy = job;
    onCopy.dst = expected.data() + dstLead;
    referenceBlend(p.op, p.layout, onCopy);
    p.kernel(job);
    ASSERT_EQ(0, std::memcmp(before.data(), dst.data(), dstLead)) << "bytes before the first pixel changed";
    const std::string failure = firstDifference(p, job, before.data() + dstLead, expected.data() + dstLead,
                                                job.dst, dst.size() - dstLead);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(0, std::memcmp(srcBefore.data(), src.data(), src.size())) << "source changed";
    ASSERT_EQ(0, std::memcmp(layerBefore.data(), layer.data(), layer.size())) << "layer changed";
}

class BlendRandom : public testing::TestWithParam<KernelPath> {
protected:
    void runSeed(uint32_t seed) {
        SCOPED_TRACE(testing::Message() << "rerun with GFXDD7_KERNEL_SEED=" << seed);
        const KernelPath& p = GetParam();
        const int bytes = bytesPerPixel(p.layout);
        std::mt19937 random(seed);
        const int columns = random() % 3 ? kWidths[random() % (sizeof kWidths / sizeof kWidths[0])]
                                         : 1 + static_cast<int>(random() % 300);
        const int rows = 1 + static_cast<int>(random() % 5);
        const int srcPitch = columns * bytes + (random() % 2 ? 0 : static_cast<int>(random() % 40));
        const int dstPitch = columns * bytes + (random() % 2 ? 0 : static_cast<int>(random() % 40));
        const int layerPitch = columns + (random() % 2 ? 0 : static_cast<int>(random() % 20));
        const int dstLead = static_cast<int>(random() % 64), srcLead = static_cast<int>(random() % 64);
        const int dstTrail = random() % 2 ? 0 : static_cast<int>(random() % 9);
        const int layerLead = static_cast<int>(random() % 16);

        const std::size_t srcSize = srcLead + static_cast<std::size_t>(rows - 1) * srcPitch + columns * bytes;
        const std::size_t dstSize =
            dstLead + static_cast<std::size_t>(rows - 1) * dstPitch + columns * bytes + dstTrail;
        const std::size_t layerSize = layerLead + static_cast<std::size_t>(rows - 1) * layerPitch + columns;
        GuardedBuffer src(srcSize), dst(dstSize), layer(layerSize);
        fillBiased(src, random);
        fillBiased(dst, random);
        fillBiased(layer, random);

        const gfxBlendJob job = randomJob(p, src.data() + srcLead, srcPitch, dst.data() + dstLead, dstPitch,
                                          layer.data() + layerLead, layerPitch, columns, rows, random);
        SCOPED_TRACE(testing::Message()
                     << columns << "x" << rows << " pitches " << srcPitch << "/" << dstPitch << "/"
                     << layerPitch << " alpha " << static_cast<int>(job.alpha));

        // The whole buffer, from before the first pixel to past the last, goes through the check.
        expectReferenceResult(p, job, src, dst, layer, dstLead);
    }
};

TEST_P(BlendRandom, RectanglesMatchTheReferenceAndTouchNothingElse) {
    if (const char* one = std::getenv("GFXDD7_KERNEL_SEED")) {
        runSeed(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
        return;
    }
    const uint32_t iterations = reducedDomain() ? 40 : 400;
    for (uint32_t seed = 1; seed <= iterations && !HasFatalFailure(); ++seed)
        runSeed(seed);
}

// Rows shorter than a vector and a little longer than two, each at every target alignment within
// 64 bytes (the source and layer at alignments that run through all theirs too), the last row
// ending on the last byte before an inaccessible page at the first alignment, and the padding
// between rows checked like the rest.
TEST_P(BlendRandom, ShortRowsAtEveryAlignmentMatchTheReference) {
    const KernelPath& p = GetParam();
    const int bytes = bytesPerPixel(p.layout);
    constexpr int kRows = 2, kAlignments = 64;
    std::mt19937 random(99);
    for (int columns = 1; columns <= 40 && !HasFatalFailure(); ++columns) {
        const int srcPitch = columns * bytes + 3, dstPitch = columns * bytes + 5, layerPitch = columns + 1;
        const std::size_t srcSpan = static_cast<std::size_t>(kRows - 1) * srcPitch + columns * bytes;
        const std::size_t dstSpan = static_cast<std::size_t>(kRows - 1) * dstPitch + columns * bytes;
        const std::size_t layerSpan = static_cast<std::size_t>(kRows - 1) * layerPitch + columns;
        GuardedBuffer src(srcSpan + kAlignments), dst(dstSpan + kAlignments), layer(layerSpan + kAlignments);
        for (int align = 0; align < kAlignments && !HasFatalFailure(); ++align) {
            fillBiased(src, random);
            fillBiased(dst, random);
            fillBiased(layer, random);
            // Counted back from the end, so that alignment 0 ends on the guard page.
            const std::size_t dstLead = kAlignments - align,
                              srcLead = kAlignments - (align * 5) % kAlignments;
            const std::size_t layerLead = kAlignments - (align * 3) % kAlignments;
            const gfxBlendJob job =
                randomJob(p, src.data() + srcLead, srcPitch, dst.data() + dstLead, dstPitch,
                          layer.data() + layerLead, layerPitch, columns, kRows, random);
            SCOPED_TRACE(testing::Message() << columns << " columns, target " << dstLead
                                            << " bytes in, alpha " << static_cast<int>(job.alpha));
            expectReferenceResult(p, job, src, dst, layer, dstLead);
        }
    }
}

TEST_P(BlendRandom, EmptyJobsTouchNothing) {
    const KernelPath& p = GetParam();
    const int bytes = bytesPerPixel(p.layout);
    uint8_t src[64], dst[64], layer[16];
    std::memset(src, 0x3C, sizeof src);
    std::memset(dst, 0xC3, sizeof dst);
    std::memset(layer, 0, sizeof layer);
    const int sizes[][2] = {{0, 4}, {4, 0}, {0, 0}, {-1, 4}, {4, -7}, {INT32_MIN, 1}};
    for (const auto& size : sizes) {
        gfxBlendJob job{};
        job.src = src;
        job.srcPitch = 4 * bytes;
        job.dst = dst;
        job.dstPitch = 4 * bytes;
        job.layer = layer;
        job.layerPitch = 4;
        job.columns = size[0];
        job.rows = size[1];
        job.alpha = 128;
        job.format = p.format;
        p.kernel(job);
        for (uint8_t b : dst)
            ASSERT_EQ(b, 0xC3) << size[0] << "x" << size[1];
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BlendRandom, testing::ValuesIn(allKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& info) { return info.param.name; });

#if defined(__x86_64__) || defined(__i386__)
// Without EMMS after the rows the x87 register stack stays marked full and the next x87
// arithmetic yields NaN.
TEST(BlendLanesMmx, LeavesTheFloatingPointUnitUsable) {
    if (!gfxCpuSupports(gfxInstructionSet::Mmx)) GTEST_SKIP() << "no MMX";
    uint8_t src[16] = {1, 2, 3, 4}, dst[16] = {}, layer[4] = {};
    gfxBlendJob job{};
    job.src = src;
    job.srcPitch = 16;
    job.dst = dst;
    job.dstPitch = 16;
    job.layer = layer;
    job.layerPitch = 4;
    job.columns = 4;
    job.rows = 1;
    job.alpha = 200;
    gfxBlendAlphaLayerLanesMmx(job);
    volatile long double x = 1.25L;
    const long double y = x * 3.0L + 0.5L;
    EXPECT_EQ(y, 4.25L);
}
#endif

} // namespace
