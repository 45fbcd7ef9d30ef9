// The worked examples of the blend arithmetic, through every kernel that serves their format, and
// the choice of kernels by layout, instruction set and switch.
#include "blendReference.h"
#include "kernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Checks hand-worked pixel results and the rules that pick a blend kernel. An example states what
// kind of pixel it is written for, and serves() matches that against the kernel paths, so one row
// runs through several layouts and instruction sets. Each match blends a small padded image, after
// the reference function has been held to the same literal. The dispatch tests then compare lookup
// results with rows of the kernel table, using injected instruction sets or CPUID reports where
// the answer must not depend on the machine. Forcing the generic kernels is state that outlives a
// call, so the tests that switch it on switch it off again.
enum class Serves { Rgb565, Rgb555, Bytes, Words32, Lanes };

// One blend of a single source pixel onto a single target pixel, repeated over the whole test
// image. The layer byte takes effect only for layered operations, since the job otherwise carries
// no layer pointer.
struct Example {
    const char* what;
    Serves serves;
    gfxBlendOp op;
    // Raw pixel values, with the bits outside the colour masks included; some rows set those bits
    // on purpose.
    uint32_t source, target;
    uint8_t alpha, layer;
    uint8_t tint[3];
    // The entire stored pixel, compared without masking. A 555 result therefore needs bit 15 clear
    // and a 32-bit result needs its fourth byte clear, even at alpha 0, where the colour fields
    // stay as they were.
    uint32_t result;
};

// The results fit field = target + ((source - target) * alpha >> 8), rounded down. At 565 and
// alpha 128, red 0 to 31 gives 15 and green 63 to 0 gives 63 - 32 = 31, hence 0x7BEF. Rounding
// down is why alpha 1 lowers green 63 to 62 while red stays 0. A layer byte is subtracted from
// alpha, stopping at 0: 200 - 72 = 128. A tint scales the source first, so white tint at alpha 255
// takes red 31 to 30, then to 29.
const Example kExamples[] = {
    {"565 blend half", Serves::Rgb565, gfxBlendOp::Alpha, 0xF81F, 0x07E0, 128, 0, {}, 0x7BEF},
    {"565 blend half, the other way", Serves::Rgb565, gfxBlendOp::Alpha, 0x07E0, 0xF81F, 128, 0, {}, 0x7BEF},
    {"565 alpha 255 is not a copy", Serves::Rgb565, gfxBlendOp::Alpha, 0xF81F, 0x07E0, 255, 0, {}, 0xF01E},
    {"565 alpha 1 lowers fields above the source",
     Serves::Rgb565,
     gfxBlendOp::Alpha,
     0xF81F,
     0x07E0,
     1,
     0,
     {},
     0x07C0},
    {"565 alpha 0 keeps the target", Serves::Rgb565, gfxBlendOp::Alpha, 0xF81F, 0x07E0, 0, 0, {}, 0x07E0},
    {"565 layer 72 under alpha 200",
     Serves::Rgb565,
     gfxBlendOp::AlphaLayer,
     0xF81F,
     0x07E0,
     200,
     72,
     {},
     0x7BEF},
    {"565 layer above alpha", Serves::Rgb565, gfxBlendOp::AlphaLayer, 0xF81F, 0x07E0, 72, 200, {}, 0x07E0},
    {"565 white tint", Serves::Rgb565, gfxBlendOp::Tinted, 0xFFFF, 0x0000, 255, 0, {255, 255, 255}, 0xEFBD},
    {"565 orange tint", Serves::Rgb565, gfxBlendOp::Tinted, 0xFFFF, 0x0000, 255, 0, {255, 128, 0}, 0xEBC0},
    {"565 tint and layer",
     Serves::Rgb565,
     gfxBlendOp::TintedAlphaLayer,
     0xFFFF,
     0x0000,
     255,
     127,
     {255, 128, 0},
     0x79E0},
    {"555 alpha 0 clears bit 15", Serves::Rgb555, gfxBlendOp::Alpha, 0x1234, 0x8000, 0, 0, {}, 0x0000},
    {"555 alpha 0 keeps the fields", Serves::Rgb555, gfxBlendOp::Alpha, 0x1234, 0xFFFF, 0, 0, {}, 0x7FFF},
    {"555 layer at alpha clears bit 15",
     Serves::Rgb555,
     gfxBlendOp::AlphaLayer,
     0x1234,
     0xFFFF,
     90,
     90,
     {},
     0x7FFF},
    {"8-bit blend half", Serves::Bytes, gfxBlendOp::Alpha, 0xF08010, 0x1080F0, 128, 0, {}, 0x808080},
    {"8-bit alpha 255 is not a copy",
     Serves::Bytes,
     gfxBlendOp::Alpha,
     0xF08010,
     0x1080F0,
     255,
     0,
     {},
     0xEF8010},
    {"8-bit alpha 1 lowers blue", Serves::Bytes, gfxBlendOp::Alpha, 0xF08010, 0x1080F0, 1, 0, {}, 0x1080EF},
    {"8-bit orange tint",
     Serves::Bytes,
     gfxBlendOp::Tinted,
     0xFFFFFF,
     0x000000,
     255,
     0,
     {255, 128, 0},
     0xFD7E00},
    {"8-bit white tint",
     Serves::Bytes,
     gfxBlendOp::Tinted,
     0xFFFFFF,
     0x000000,
     255,
     0,
     {255, 255, 255},
     0xFDFDFD},
    {"32-bit fourth byte cleared at alpha 0",
     Serves::Words32,
     gfxBlendOp::Alpha,
     0x12F08010,
     0xAB1080F0,
     0,
     0,
     {},
     0x001080F0},
    {"32-bit fourth byte cleared where layer covers alpha",
     Serves::Words32,
     gfxBlendOp::TintedAlphaLayer,
     0x12F08010,
     0xAB1080F0,
     40,
     41,
     {9, 9, 9},
     0x001080F0},
    {"lanes: layer 127 under alpha 255",
     Serves::Lanes,
     gfxBlendOp::AlphaLayer,
     0x12F08010,
     0xAB1080F0,
     255,
     127,
     {},
     0x00808080},
    {"lanes: layer equal to alpha",
     Serves::Lanes,
     gfxBlendOp::AlphaLayer,
     0x12F08010,
     0xAB1080F0,
     77,
     77,
     {},
     0x001080F0},
};

// Compares only the masks, not the bit counts, so a format with these masks and a narrower stated
// width still passes.
bool is8888(const gfxBlendFormat& f) {
    return f.mask[0] == 0xFF0000 && f.mask[1] == 0xFF00 && f.mask[2] == 0xFF;
}

// True when kernel path p must reproduce example e. The operation has to match exactly; after that
// the layout, and in most cases the masks, decide whether the example's raw values mean the same
// colours to that kernel.
bool serves(const Example& e, const KernelPath& p) {
    if (p.op != e.op) return false;
    switch (e.serves) {
    case Serves::Rgb565:
        // The mask-driven Rgb16 layout counts as well as the dedicated one, but only with a 565
        // format. Red at 0xF800 alone would not settle that, so the six-bit green is checked too.
        return (p.layout == gfxPixelLayout::Rgb565 || p.layout == gfxPixelLayout::Rgb16) &&
               p.format.mask[0] == 0xF800 && p.format.bits[1] == 6;
    case Serves::Rgb555:
        return (p.layout == gfxPixelLayout::Rgb555 || p.layout == gfxPixelLayout::Rgb16) &&
               p.format.mask[0] == 0x7C00;
    case Serves::Bytes:
        // 24-bit paths are taken whatever their format says, while 32-bit ones need the 8888
        // masks. The examples of this kind leave the fourth byte zero in source, target and
        // result, so one literal holds for both pixel sizes.
        return p.layout == gfxPixelLayout::Rgb24 || (bytesPerPixel(p.layout) == 4 && is8888(p.format));
    case Serves::Words32:
        // No 24-bit path here: these examples set the fourth byte, which a three-byte pixel cannot
        // hold.
        return bytesPerPixel(p.layout) == 4 && is8888(p.format);
    case Serves::Lanes:
        // Lanes32 paths are accepted without a look at their masks; other four-byte paths have to
        // be 8888 to give the same bytes.
        return p.layout == gfxPixelLayout::Lanes32 || (bytesPerPixel(p.layout) == 4 && is8888(p.format));
    }
    // Reached only by a value outside the enumerators, as every case above returns.
    return false;
}

// Long enough for the wide body of every instruction set and an odd tail; two rows apart by a
// padded pitch.
constexpr int kColumns = 37, kRows = 2;

// For each example, runs every path that serves() accepts over a 37 by 2 image of identical
// pixels. The position of a wrong pixel then tells whether the wide body or the tail of the kernel
// went wrong.
TEST(BlendExamples, EveryKernelGivesTheWorkedResults) {
    const std::vector<KernelPath> paths = allKernelPaths();
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.what);
        // Counts the paths tried, so that an example no kernel matches fails at the end instead of
        // passing unnoticed.
        int served = 0;
        for (const KernelPath& p : paths) {
            if (!serves(e, p)) continue;
            SCOPED_TRACE(p.name);
            ++served;
            const int bytes = bytesPerPixel(p.layout);
            // The five extra bytes separate the row pitch from the row width. With two-byte pixels
            // the pitch is 37 * 2 + 5 = 79, so the second row also starts at an odd offset from
            // the first.
            const int pitch = kColumns * bytes + 5;
            // The target starts out as 0x5A throughout. The pixels are overwritten below, which
            // leaves the pattern only in the padding, where a write past the row's end will show.
            std::vector<uint8_t> src(pitch * kRows), dst(pitch * kRows, 0x5A),
                layer(kColumns * kRows, e.layer);
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kColumns; ++c) {
                    storePixel(&src[r * pitch + c * bytes], bytes, e.source);
                    storePixel(&dst[r * pitch + c * bytes], bytes, e.target);
                }
            gfxBlendJob job{};
            job.src = src.data();
            job.srcPitch = pitch;
            job.dst = dst.data();
            job.dstPitch = pitch;
            // Operations without a layer get a null pointer, so a kernel that reads a layer it was
            // not asked to use fails here.
            job.layer = isLayered(e.op) ? layer.data() : nullptr;
            // Layer rows are packed at one byte per pixel, so their pitch differs from that of the
            // images.
            job.layerPitch = kColumns;
            job.columns = kColumns;
            job.rows = kRows;
            job.alpha = e.alpha;
            std::memcpy(job.tint, e.tint, 3);
            job.format = p.format;
            // Holds the reference to the literal before the kernel runs. A failure here points at
            // the reference or the table, one further down at the kernel. Being an EXPECT, it lets
            // the kernel run regardless.
            EXPECT_EQ(referencePixel(e.op, p.layout, p.format, e.source, e.target, e.alpha, e.layer, e.tint),
                      e.result);
            p.kernel(job);
            for (int r = 0; r < kRows; ++r) {
                for (int c = 0; c < kColumns; ++c) {
                    // Reads back the full pixel, so stray bits outside the masks count as a
                    // difference.
                    const uint32_t got = loadPixel(&dst[r * pitch + c * bytes], bytes);
                    // The first wrong pixel ends the whole test, leaving later paths and examples
                    // untried; the two traces name the example and the kernel.
                    ASSERT_EQ(got, e.result) << "row " << r << " column " << c;
                }
                // Looks at the padding after both rows, the last one included, to catch wide
                // stores that spill beyond the final column.
                for (int b = kColumns * bytes; b < pitch; ++b)
                    ASSERT_EQ(dst[r * pitch + b], 0x5A) << "padding";
            }
        }
        // Guards against a filter or a path list that silently drops a whole kind of example.
        EXPECT_GT(served, 0);
    }
}

// Masks come in the order red, green, blue, followed by the field widths in the same order.
const gfxBlendFormat kF565 = {{0xF800, 0x07E0, 0x001F}, {5, 6, 5}};
const gfxBlendFormat kF555 = {{0x7C00, 0x03E0, 0x001F}, {5, 5, 5}};
const gfxBlendFormat kF8888 = {{0xFF0000, 0xFF00, 0xFF}, {8, 8, 8}};

// A dedicated layout is expected only when masks and widths both match. Other 16-bit and 32-bit
// formats get the general layout of their depth, 24-bit gets Rgb24 whatever the masks, and an
// unsupported depth gets Count, which stands for no layout.
TEST(BlendDispatch, LayoutForNamesTheFormatsItKnows) {
    struct Case {
        // Signed, so that a negative depth can be asked for; -32 must not be taken for 32.
        int32_t bpp;
        gfxBlendFormat format;
        gfxPixelLayout layout;
    } cases[] = {
        {16, kF565, gfxPixelLayout::Rgb565},
        {16, kF555, gfxPixelLayout::Rgb555},
        {16,
         {{0xF800, 0x07E0, 0x001F}, {5, 5, 5}},
         gfxPixelLayout::Rgb16}, // widths that do not fit the masks
        {16, {{0x0F00, 0x00F0, 0x000F}, {4, 4, 4}}, gfxPixelLayout::Rgb16},
        {16, kF8888, gfxPixelLayout::Rgb16},
        {24, kF565, gfxPixelLayout::Rgb24},
        {32, kF8888, gfxPixelLayout::Xrgb8888},
        {32, {{0xFF, 0xFF00, 0xFF0000}, {8, 8, 8}}, gfxPixelLayout::Rgb32},
        {32, {{0xFF0000, 0xFF00, 0xFF}, {8, 8, 7}}, gfxPixelLayout::Rgb32},
        {8, kF8888, gfxPixelLayout::Count},
        {15, kF555, gfxPixelLayout::Count},
        {0, kF565, gfxPixelLayout::Count},
        {-32, kF8888, gfxPixelLayout::Count},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfxLayoutFor(c.bpp, c.format), c.layout) << c.bpp << " bits";
}

// Each set below contains the one before it, as on a processor that has every older extension too.
// Tests that need a gap take a bit out again.
constexpr gfxIsaSet kGeneric = gfxIsaBit(gfxInstructionSet::Generic);
constexpr gfxIsaSet kMmx = kGeneric | gfxIsaBit(gfxInstructionSet::Mmx);
constexpr gfxIsaSet kSse2 = kMmx | gfxIsaBit(gfxInstructionSet::Sse2);
constexpr gfxIsaSet kSsse3 = kSse2 | gfxIsaBit(gfxInstructionSet::Ssse3);
constexpr gfxIsaSet kAvx2 = kSsse3 | gfxIsaBit(gfxInstructionSet::Avx2);
constexpr gfxIsaSet kAvx512 = kAvx2 | gfxIsaBit(gfxInstructionSet::Avx512);

// The choice over injected instruction sets: the row named by (layout, instruction set) is the one
// the chain must reach, found by walking down from the widest set and over to the depth layout.
TEST(BlendDispatch, FindTakesTheWidestRunnableRowAndFallsBackToTheDepthLayout) {
    // The first three fields are the question; rowLayout and rowIsa name the table row that must
    // answer it. For example, Rgb565 with only MMX usable has no row of its own and ends at the
    // generic Rgb16 row, while with SSE2 it gets the Rgb565 row for SSE2.
    const struct {
        gfxIsaSet usable;
        gfxBlendOp op;
        gfxPixelLayout layout;
        gfxPixelLayout rowLayout;
        gfxInstructionSet rowIsa;
    } cases[] =
    { {kGeneric, gfxBlendOp::Alpha, gfxPixelLayout::Rgb565, gfxPixelLayout::Rgb16,
       gfxInstructionSet::Generic},
      {kGeneric, gfxBlendOp::TintedAlphaLayer, gfxPixelLayout::Xrgb8888, gfxPixelLayout::Rgb32,
       gfxInstructionSet::Generic},
      {kGeneric, gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxPixelLayout::Lanes32,
       gfxInstructionSet::Generic},
      {kAvx512, gfxBlendOp::Alpha, gfxPixelLayout::Rgb16, gfxPixelLayout::Rgb16, gfxInstructionSet::Generic},
      {kAvx512, gfxBlendOp::Tinted, gfxPixelLayout::Rgb32, gfxPixelLayout::Rgb32, gfxInstructionSet::Generic},
#if defined(__x86_64__) || defined(__i386__)
      {kMmx, gfxBlendOp::Alpha, gfxPixelLayout::Rgb565, gfxPixelLayout::Rgb16, gfxInstructionSet::Generic},
      {kMmx, gfxBlendOp::AlphaLayer, gfxPixelLayout::Xrgb8888, gfxPixelLayout::Xrgb8888,
       gfxInstructionSet::Mmx},
      {kMmx, gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxPixelLayout::Lanes32,
       gfxInstructionSet::Mmx},
      {kSse2, gfxBlendOp::Alpha, gfxPixelLayout::Rgb565, gfxPixelLayout::Rgb565, gfxInstructionSet::Sse2},
      {kSse2, gfxBlendOp::Tinted, gfxPixelLayout::Rgb24, gfxPixelLayout::Rgb24, gfxInstructionSet::Sse2},
      // SSE2 leaves the 24-bit layer operations to SSSE3.
      {kSse2, gfxBlendOp::AlphaLayer, gfxPixelLayout::Rgb24, gfxPixelLayout::Rgb24,
       gfxInstructionSet::Generic},
      {kSsse3, gfxBlendOp::AlphaLayer, gfxPixelLayout::Rgb24, gfxPixelLayout::Rgb24,
       gfxInstructionSet::Ssse3},
      {kSsse3, gfxBlendOp::Alpha, gfxPixelLayout::Rgb24, gfxPixelLayout::Rgb24, gfxInstructionSet::Sse2},
      {kAvx2, gfxBlendOp::TintedAlphaLayer, gfxPixelLayout::Rgb555, gfxPixelLayout::Rgb555,
       gfxInstructionSet::Avx2},
      {kAvx2, gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxPixelLayout::Lanes32,
       gfxInstructionSet::Avx2},
      {kAvx512, gfxBlendOp::Alpha, gfxPixelLayout::Xrgb8888, gfxPixelLayout::Xrgb8888,
       gfxInstructionSet::Avx512},
      {kAvx512, gfxBlendOp::TintedAlphaLayer, gfxPixelLayout::Rgb24, gfxPixelLayout::Rgb24,
       gfxInstructionSet::Avx512},
      // Sets with holes, as GFXDD7_DISABLE makes them: each family is skipped alone.
      {kAvx512 & ~gfxIsaBit(gfxInstructionSet::Avx2), gfxBlendOp::Alpha, gfxPixelLayout::Rgb565,
       gfxPixelLayout::Rgb565, gfxInstructionSet::Avx512},
      {kAvx2 & ~gfxIsaBit(gfxInstructionSet::Avx2), gfxBlendOp::Tinted, gfxPixelLayout::Rgb555,
       gfxPixelLayout::Rgb555, gfxInstructionSet::Sse2},
      {kGeneric | gfxIsaBit(gfxInstructionSet::Avx2), gfxBlendOp::Alpha, gfxPixelLayout::Xrgb8888,
       gfxPixelLayout::Xrgb8888, gfxInstructionSet::Avx2},
      {kSse2 & ~gfxIsaBit(gfxInstructionSet::Mmx), gfxBlendOp::AlphaLayer, gfxPixelLayout::Xrgb8888,
       gfxPixelLayout::Xrgb8888, gfxInstructionSet::Sse2},
      {kGeneric | gfxIsaBit(gfxInstructionSet::Ssse3), gfxBlendOp::Alpha, gfxPixelLayout::Rgb24,
       gfxPixelLayout::Rgb24, gfxInstructionSet::Generic},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "usable 0x" << std::hex << c.usable << std::dec << " operation "
                     << static_cast<int>(c.op) << " layout " << static_cast<int>(c.layout));
        // The expected kernel is looked up in the table by its row, so the cases need not name
        // kernel functions.
        const gfxBlendKernel expected = gfxBlendKernelFor(c.op, c.rowLayout, c.rowIsa);
        // If the named row were empty, a chooser that also returned null would pass the comparison
        // below, so the row has to exist first.
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(gfxChooseBlendKernel(c.op, c.layout, c.usable), expected);
    }
    // Lanes32 offers only AlphaLayer. Other operations get null even with every set usable, with
    // no fallback to a 32-bit layout.
    EXPECT_EQ(gfxChooseBlendKernel(gfxBlendOp::Alpha, gfxPixelLayout::Lanes32, kAvx512), nullptr);
    EXPECT_EQ(gfxChooseBlendKernel(gfxBlendOp::Tinted, gfxPixelLayout::Lanes32, kGeneric), nullptr);
    // Generic is a member of the set like the others: with an empty set not even the generic
    // kernel is chosen.
    EXPECT_EQ(gfxChooseBlendKernel(gfxBlendOp::Alpha, gfxPixelLayout::Rgb565, 0), nullptr);
}

// The table the plug-in looks up is the choice over the usable sets; forced, the generic kernels.
TEST(BlendDispatch, FindAnswersTheChoiceOverTheUsableSetsAndTheGenericKernelsWhenForced) {
    for (int o = 0; o < static_cast<int>(gfxBlendOp::Count); ++o)
        for (int l = 0; l < static_cast<int>(gfxPixelLayout::Count); ++l) {
            const auto op = static_cast<gfxBlendOp>(o);
            const auto layout = static_cast<gfxPixelLayout>(l);
            SCOPED_TRACE(testing::Message() << "operation " << o << " layout " << l);
            // Generic rows are filed under the depth layout, so Rgb565 has to be mapped to Rgb16
            // before the lookup.
            const gfxBlendKernel generic =
                gfxBlendKernelFor(op, gfxDepthLayout(layout), gfxInstructionSet::Generic);
            // Needs forcing to be off, which the end of the previous round sees to. The comparison
            // holds on any machine, because both sides use the sets usable in this process.
            EXPECT_EQ(gfxFindBlendKernel(op, layout),
                      gfxChooseBlendKernel(op, layout, gfxUsableInstructionSets()));
            // The one combination with no kernel at all; everywhere else a generic row must exist
            // to fall back on.
            if (layout == gfxPixelLayout::Lanes32 && op != gfxBlendOp::AlphaLayer)
                EXPECT_EQ(gfxFindBlendKernel(op, layout), nullptr);
            else
                EXPECT_NE(generic, nullptr);
            gfxForceGenericKernels(true);
            // An EXPECT rather than an ASSERT, so a mismatch still reaches the line that turns
            // forcing off again. Left on, it would spoil the following rounds and tests.
            EXPECT_EQ(gfxFindBlendKernel(op, layout), generic);
            gfxForceGenericKernels(false);
        }
}

// Whatever GFXDD7_DISABLE names (nothing in the usual run, every SIMD level in the run that CI
// makes with the variable set) is not usable, and no lookup answers a kernel of its family.
TEST(BlendDispatch, TheVariableTurnsTheFamiliesItNamesOff) {
    // getenv gives null when the variable is not set, which gfxIsaSetNamed takes as naming
    // nothing.
    const gfxIsaSet named = gfxIsaSetNamed(std::getenv("GFXDD7_DISABLE"));
    const gfxIsaSet usable = gfxUsableInstructionSets();
    EXPECT_TRUE(gfxIsaIn(usable, gfxInstructionSet::Generic));
    for (int i = 0; i < static_cast<int>(gfxInstructionSet::Count); ++i) {
        const auto isa = static_cast<gfxInstructionSet>(i);
        SCOPED_TRACE(isaName(isa));
        // An exact equivalence: a set that is supported and not named must be usable, and one that
        // is named or unsupported must not be. Generic is exempt from both conditions.
        EXPECT_EQ(gfxIsaIn(usable, isa),
                  isa == gfxInstructionSet::Generic || (gfxCpuSupports(isa) && !gfxIsaIn(named, isa)));
        if (!gfxIsaIn(named, isa)) continue;
        for (int o = 0; o < static_cast<int>(gfxBlendOp::Count); ++o)
            for (int l = 0; l < static_cast<int>(gfxPixelLayout::Count); ++l) {
                const auto op = static_cast<gfxBlendOp>(o);
                const auto layout = static_cast<gfxPixelLayout>(l);
                const gfxBlendKernel row = gfxBlendKernelFor(op, layout, isa);
                // Many combinations have no row for this instruction set. Without this check, a
                // null row would equal the null that a lookup may rightly give, such as for Alpha
                // on Lanes32, and fail the test.
                if (row) {
                    EXPECT_NE(gfxFindBlendKernel(op, layout), row) << o << " " << l;
                }
            }
        // The lane kernel has its own lookup function besides the table, so it is checked
        // separately for heeding the variable.
        if (isa == gfxInstructionSet::Mmx) {
            EXPECT_EQ(gfxAlphaLayerLanesKernel(), &gfxBlendAlphaLayerLanesPortable);
        }
    }
}

TEST(BlendDispatch, TheVariableNamesInstructionSetsInAnyCaseSeparatedByCommasOrBlanks) {
    // Generic is left out because the variable cannot name it: "all" does not include it and
    // "generic" yields the empty set.
    const gfxIsaSet every = kAvx512 & ~kGeneric;
    // Words must match whole, so "avx" and "avx2x" name nothing. An unknown word is skipped
    // without losing its neighbours, as "sse41,avx2" still gives AVX2, and empty items between
    // separators are ignored.
    const struct {
        const char* text;
        gfxIsaSet set;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"avx2", gfxIsaBit(gfxInstructionSet::Avx2)},
        {"AVX512, sse2", gfxIsaBit(gfxInstructionSet::Avx512) | gfxIsaBit(gfxInstructionSet::Sse2)},
        {",,mmx ssse3,,", gfxIsaBit(gfxInstructionSet::Mmx) | gfxIsaBit(gfxInstructionSet::Ssse3)},
        {"avx512,avx2,ssse3,sse2,mmx", every},
        {"all", every},
        {"All,avx2", every},
        {"avx", 0},
        {"avx2x", 0},
        {"generic", 0},
        {"sse41,avx2", gfxIsaBit(gfxInstructionSet::Avx2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gfxIsaSetNamed(c.text), c.set) << (c.text ? c.text : "(null)");
}

// The instruction sets of injected CPUID reports: each needs its feature bits, and the vector
// registers beyond SSE need the system's saving of them (OSXSAVE, then XCR0).
TEST(BlendDispatch, CpuidReportsGiveTheInstructionSetsTheSystemSavesTheRegistersOf) {
    // Feature bits as CPUID reports them: MMX and SSE2 in EDX of leaf 1, SSSE3, OSXSAVE and AVX in
    // ECX of leaf 1, AVX2 and the AVX-512 F, BW and VL bits in EBX of leaf 7.
    constexpr uint32_t kMmxSse2 = 1u << 23 | 1u << 26, kSsse3Bit = 1u << 9;
    constexpr uint32_t kOsxsaveAvx = 1u << 27 | 1u << 28;
    constexpr uint32_t kAvx2Bit = 1u << 5, kAvx512Bits = 1u << 16 | 1u << 30 | 1u << 31;
    const struct {
        const char* what;
        // Filled in the order highest leaf, leaf 1 ECX, leaf 1 EDX, leaf 7 EBX, XCR0. Registers of
        // a leaf above the highest one must be ignored, however many bits they have set. In XCR0,
        // 0x3 lacks the YMM state, 0x7 has it, 0xC7 adds the ZMM state without the opmask
        // registers, and 0xE7 has everything AVX-512 needs.
        gfxCpuidReport report;
        gfxIsaSet set;
    } cases[] = {
        {"no leaf 1", {0, ~0u, ~0u, ~0u, ~0ull}, kGeneric},
        {"MMX and SSE2", {1, 0, kMmxSse2, 0, 0}, kSse2},
        {"SSSE3 alone", {1, kSsse3Bit, 0, 0, 0}, kGeneric | gfxIsaBit(gfxInstructionSet::Ssse3)},
        {"AVX2 bit without leaf 7", {1, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit, 0x7}, kSsse3},
        {"AVX2 without OSXSAVE", {7, kSsse3Bit | 1u << 28, kMmxSse2, kAvx2Bit, 0x7}, kSsse3},
        {"AVX2, YMM not saved", {7, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit, 0x3}, kSsse3},
        {"AVX2", {7, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit, 0x7}, kAvx2},
        {"AVX-512, ZMM not saved",
         {7, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit | kAvx512Bits, 0x7},
         kAvx2},
        {"AVX-512, opmask not saved",
         {7, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit | kAvx512Bits, 0xC7},
         kAvx2},
        {"AVX-512 without VL",
         {7, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit | 1u << 16 | 1u << 30, 0xE7},
         kAvx2},
        {"AVX-512 without BW",
         {7, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit | 1u << 16 | 1u << 31, 0xE7},
         kAvx2},
        {"AVX-512", {7, kSsse3Bit | kOsxsaveAvx, kMmxSse2, kAvx2Bit | kAvx512Bits, 0xE7}, kAvx512},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gfxIsaSetOf(c.report), c.set) << c.what;
}

TEST(BlendDispatch, LanesKernelIsMmxWhereThereIsMmxAndPortableWhenForced) {
    EXPECT_EQ(gfxAlphaLayerLanesKernel(), gfxIsaIn(gfxUsableInstructionSets(), gfxInstructionSet::Mmx)
                                              ? &gfxBlendAlphaLayerLanesMmx
                                              : &gfxBlendAlphaLayerLanesPortable);
    // Forcing must override MMX even where it is usable; it is switched off again before the table
    // is queried.
    gfxForceGenericKernels(true);
    EXPECT_EQ(gfxAlphaLayerLanesKernel(), &gfxBlendAlphaLayerLanesPortable);
    gfxForceGenericKernels(false);
    EXPECT_EQ(gfxBlendKernelFor(gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxInstructionSet::Generic),
              &gfxBlendAlphaLayerLanesPortable);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(gfxBlendKernelFor(gfxBlendOp::AlphaLayer, gfxPixelLayout::Lanes32, gfxInstructionSet::Mmx),
              &gfxBlendAlphaLayerLanesMmx);
#endif
}

// Values at Count and well past it, such as 200, must give null instead of indexing beyond the
// table, for the operation, the layout and the instruction set alike.
TEST(BlendDispatch, OutOfRangeAsksGetNoKernel) {
    EXPECT_EQ(gfxFindBlendKernel(gfxBlendOp::Count, gfxPixelLayout::Rgb16), nullptr);
    EXPECT_EQ(gfxFindBlendKernel(gfxBlendOp::Alpha, gfxPixelLayout::Count), nullptr);
    EXPECT_EQ(gfxFindBlendKernel(static_cast<gfxBlendOp>(200), gfxPixelLayout::Rgb16), nullptr);
    EXPECT_EQ(gfxChooseBlendKernel(gfxBlendOp::Count, gfxPixelLayout::Rgb16, kAvx512), nullptr);
    EXPECT_EQ(gfxBlendKernelFor(gfxBlendOp::Alpha, gfxPixelLayout::Rgb16, gfxInstructionSet::Count), nullptr);
    EXPECT_EQ(gfxBlendKernelFor(gfxBlendOp::Alpha, gfxPixelLayout::Rgb16, static_cast<gfxInstructionSet>(99)),
              nullptr);
    EXPECT_FALSE(gfxCpuSupports(gfxInstructionSet::Count));
    EXPECT_TRUE(gfxCpuSupports(gfxInstructionSet::Generic));
}

#if defined(__x86_64__) || defined(__i386__)
// The plug-in reads CPUID itself (not every target has the compiler's runtime for it); where that
// runtime exists, both must agree on every instruction set the kernels use.
TEST(BlendDispatch, ProcessorFeaturesAgreeWithTheCompilersRuntime) {
    // Fills in the feature data that the __builtin_cpu_supports calls below read.
    __builtin_cpu_init();
    // Avx512 stands for three features together, F, BW and VL; a processor with only some of them
    // must report it as unsupported on both sides.
    const struct {
        gfxInstructionSet isa;
        bool runtime;
    } cases[] = {
        {gfxInstructionSet::Mmx, __builtin_cpu_supports("mmx") != 0},
        {gfxInstructionSet::Sse2, __builtin_cpu_supports("sse2") != 0},
        {gfxInstructionSet::Ssse3, __builtin_cpu_supports("ssse3") != 0},
        {gfxInstructionSet::Avx2, __builtin_cpu_supports("avx2") != 0},
        {gfxInstructionSet::Avx512, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                        __builtin_cpu_supports("avx512vl")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.isa));
        EXPECT_EQ(gfxCpuSupports(c.isa), c.runtime);
    }
}
#endif

} // namespace
