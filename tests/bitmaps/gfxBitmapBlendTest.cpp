// The four blends through the bitmap interface of every class, on surfaces of the stand-in:
// results, destination clipping, the two-surface lock and its failures, and what is never drawn.
#include "bitmapFixture.h"
#include "blendReference.h"
#include "engine/gfxHostLog.h"
#include "testNames.h"

#include <gmock/gmock.h>

#include <ostream>
#include <random>

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Found by argument-dependent lookup in the operation's own (global) namespace.
void PrintTo(gfxBlendOp op, std::ostream* os) {
    *os << opName(op);
}

namespace {

// Parameter list for the lock tests, so that each of them runs once per blend operation.
const gfxBlendOp kAllOps[] = {gfxBlendOp::Alpha, gfxBlendOp::AlphaLayer, gfxBlendOp::Tinted,
                              gfxBlendOp::TintedAlphaLayer};

// ---- results of every class ------------------------------------------------------------------------

struct Example {
    // Selects the class of both source and target, and through depthOf the desktop depth the
    // device is brought up on.
    BitmapClass bitmapClass;
    // Matters for the 16-bit rows, where it decides how the colour bits are split; the 24 and
    // 32-bit rows all pass Rgb565.
    softdd::Layout layout;
    gfxBlendOp op;
    uint32_t source; // raw pixel values
    uint32_t target;
    // Weight of the source in 256ths; the target gets 256 minus it. Even 255 leaves the target a
    // share of 1, which is why full alpha does not reproduce the source exactly.
    uint8_t alpha;
    // Subtracted from alpha to give the weight: alpha 200 with layer 72 blends at 128. If the
    // layer is larger, as with 100 and 101, the target keeps its colour.
    uint8_t layer; // every layer byte (layer operations)
    uint8_t tint[3];
    uint32_t result;
};

// The results are fixed numbers that can be checked by hand. In 565, 0xF81F over 0x07E0 at 128
// gives red 31 * 128 / 256 = 15, green 63 * 128 / 256 = 31 and blue 15, packed as 0x7BEF. Tinting
// comes first and rounds down separately: white with tint 255 and alpha 255 goes from 31 to 30 to
// 29 in red and from 63 to 62 to 61 in green, which is 0xEFBD.
std::vector<Example> examples() {
    using L = softdd::Layout;
    using Op = gfxBlendOp;
    const BitmapClass c16 = BitmapClass::Bits16;
    std::vector<Example> rows = {
        {c16, L::Rgb565, Op::Alpha, 0xF81F, 0x07E0, 128, 0, {}, 0x7BEF},
        {c16, L::Rgb565, Op::Alpha, 0xF81F, 0x07E0, 255, 0, {}, 0xF01E},
        {c16, L::Rgb565, Op::Alpha, 0xF81F, 0x07E0, 1, 0, {}, 0x07C0},
        {c16, L::Rgb565, Op::Alpha, 0xF81F, 0x07E0, 0, 0, {}, 0x07E0},
        {c16, L::Rgb565, Op::AlphaLayer, 0xF81F, 0x07E0, 200, 72, {}, 0x7BEF},
        {c16, L::Rgb565, Op::AlphaLayer, 0xF81F, 0x07E0, 128, 0, {}, 0x7BEF},
        {c16, L::Rgb565, Op::AlphaLayer, 0xF81F, 0x07E0, 100, 101, {}, 0x07E0},
        {c16, L::Rgb565, Op::Tinted, 0xFFFF, 0x0000, 255, 0, {255, 255, 255}, 0xEFBD},
        {c16, L::Rgb565, Op::Tinted, 0xFFFF, 0x0000, 255, 0, {255, 128, 0}, 0xEBC0},
        {c16, L::Rgb565, Op::TintedAlphaLayer, 0xFFFF, 0x0000, 255, 127, {255, 128, 0}, 0x79E0},
        // Bit 15 of a 555 pixel carries no colour and is written 0.
        {c16, L::Rgb555, Op::Alpha, 0x7C1F, 0x8000, 0, 0, {}, 0x0000},
        {c16, L::Rgb555, Op::Alpha, 0x7C1F, 0xFFFF, 0, 0, {}, 0x7FFF},
    };
    // The same arithmetic on 8-bit channels: 0xF0 over 0x10 at 255 is (240 * 255 + 16) / 256 =
    // 239, or 0xEF. A white channel tinted by 128 and blended at 255 over black goes from 255 to
    // 127 to 126, or 0x7E.
    for (BitmapClass c : {BitmapClass::Bits24, BitmapClass::Bits32, BitmapClass::Bits32Mmx}) {
        const bool has4th = c != BitmapClass::Bits24;
        const std::vector<Example> common = {
            {c, L::Rgb565, Op::Alpha, 0xF08010, 0x1080F0, 128, 0, {}, 0x808080},
            {c, L::Rgb565, Op::Alpha, 0xF08010, 0x1080F0, 255, 0, {}, 0xEF8010},
            {c, L::Rgb565, Op::Alpha, 0xF08010, 0x1080F0, 1, 0, {}, 0x1080EF},
            {c, L::Rgb565, Op::AlphaLayer, 0xF08010, 0x1080F0, 200, 72, {}, 0x808080},
            {c, L::Rgb565, Op::Tinted, 0xFFFFFF, 0x000000, 255, 0, {255, 128, 0}, 0xFD7E00},
            {c, L::Rgb565, Op::Tinted, 0xFFFFFF, 0x000000, 255, 0, {255, 255, 255}, 0xFDFDFD},
            {c, L::Rgb565, Op::TintedAlphaLayer, 0xFFFFFF, 0x000000, 255, 127, {255, 128, 0}, 0x7F3F00},
        };
        rows.insert(rows.end(), common.begin(), common.end());
        // A 24-bit pixel has no fourth byte. For the 32-bit classes the extra rows require that
        // byte to become 0 whatever source and target held, even when the weight is 0 and the
        // colour stays as it was.
        if (!has4th) continue;
        const std::vector<Example> fourthByte = {
            {c, L::Rgb565, Op::Alpha, 0x12F08010, 0xAB1080F0, 0, 0, {}, 0x001080F0},
            {c, L::Rgb565, Op::AlphaLayer, 0x12F08010, 0xAB1080F0, 255, 127, {}, 0x00808080},
            {c, L::Rgb565, Op::AlphaLayer, 0x12F08010, 0xAB1080F0, 90, 90, {}, 0x001080F0},
            {c, L::Rgb565, Op::Tinted, 0x12FFFFFF, 0xAB000000, 255, 0, {255, 255, 255}, 0x00FDFDFD},
        };
        rows.insert(rows.end(), fourthByte.begin(), fourthByte.end());
    }
    return rows;
}

void PrintTo(const Example& e, std::ostream* os) {
    *os << className(e.bitmapClass) << " " << opName(e.op) << " alpha " << static_cast<int>(e.alpha)
        << " layer " << static_cast<int>(e.layer);
}

class BlendExamples : public BitmapFixture, public ::testing::WithParamInterface<Example> {};

// The 3 x 2 source lands at 1,1 on a 5 x 4 target, which leaves a border one pixel wide on all
// four sides. A blend that writes too far in any direction by one pixel therefore shows up in the
// comparison.
TEST_P(BlendExamples, ResultInsideTheRectangleAndNothingOutside) {
    const Example& e = GetParam();
    bringUp(depthOf(e.bitmapClass), e.layout);
    gfxBitmapDD7* source = makeCreated(e.bitmapClass, 3, 2, "source");
    gfxBitmapDD7* target = makeCreated(e.bitmapClass, 5, 4, "target");
    fillRaw(BitmapFields::surface(source), e.source);
    fillRaw(BitmapFields::surface(target), e.target);
    if (isLayered(e.op)) {
        // The gray image is destroyed at the end of this statement, so later blends depend on what
        // the bitmap took from it during the call. The assertion stops the test if no layer was
        // attached.
        source->attachAlpha(grayImage(3, 2, std::vector<uint8_t>(6, e.layer)).get());
        ASSERT_NE(BitmapFields::alphaLayer(source), nullptr);
    }
    source->setTarget(target);

    blendThroughSlot(source, e.op, 1, 1, 0, 0, 3, 2, e.tint, e.alpha);

    const std::vector<uint32_t> pixels = readAll(BitmapFields::surface(target));
    // A surface with three bytes per pixel cannot return a top byte, so the expected value must
    // not contain one either.
    const uint32_t untouched = bytesPerPixel() == 3 ? e.target & 0xFFFFFF : e.target;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(pixels[static_cast<size_t>(y * 5 + x)], inside ? e.result : untouched)
                << className(e.bitmapClass) << " " << opName(e.op) << " at " << x << "," << y;
        }
    EXPECT_THAT(logLines(2), IsEmpty());
}

// The index keeps names unique, since several rows share class, layout and operation. The layout
// is added only for the 16-bit class, the one whose rows differ in it.
std::string exampleName(const ::testing::TestParamInfo<Example>& info) {
    std::string name = className(info.param.bitmapClass);
    if (info.param.bitmapClass == BitmapClass::Bits16)
        name += info.param.layout == softdd::Layout::Rgb565 ? "_565" : "_555";
    return name + "_" + opName(info.param.op) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, BlendExamples, ::testing::ValuesIn(examples()), exampleName);

// ---- destination clipping --------------------------------------------------------------------------

struct Clip {
    const char* name;
    // The request as passed to the bitmap, before clipping. In the "far beyond" row x + width
    // would be 4000000000, more than a 32-bit int can hold, so that request has to be rejected
    // without relying on the sum.
    int x, y, srcX, srcY, width, height;
    // Whether pixels change. Negative sizes are sorted by where they end: x 3 with width -1 ends
    // at 2, still inside the target, and passes the clipping tests, while y 1 with height -1 ends
    // at 0 and is dropped there.
    bool draws;
    // Right and bottom are exclusive. In the "left" row, x -4 with width 10 covers -4 to 6 and is
    // cut to 0 to 6; the 4 lost columns move the source start from 0 to 4.
    RECT destination;
    RECT source;
    // An empty request that passes the clipping tests: the blends draw nothing, the opaque copy
    // hands these rectangles to BltFast, which refuses them.
    bool refusedByCopy = false;
};

// Target 8 x 6, source 10 x 8.
const Clip kClips[] = {
    {"inside", 1, 1, 2, 3, 4, 2, true, {1, 1, 5, 3}, {2, 3, 6, 5}},
    {"left", -4, 1, 0, 0, 10, 2, true, {0, 1, 6, 3}, {4, 0, 10, 2}},
    {"right", 5, 0, 1, 1, 10, 2, true, {5, 0, 8, 2}, {1, 1, 4, 3}},
    {"top", 0, -3, 0, 0, 2, 5, true, {0, 0, 2, 2}, {0, 3, 2, 5}},
    {"bottom", 2, 4, 0, 0, 3, 4, true, {2, 4, 5, 6}, {0, 0, 3, 2}},
    {"beyond every side", -1, -2, 0, 0, 10, 8, true, {0, 0, 8, 6}, {1, 2, 9, 8}},
    {"ends at the left edge", -5, 0, 0, 0, 5, 2, false, {}, {}},
    {"starts at the right edge", 8, 0, 0, 0, 2, 2, false, {}, {}},
    {"starts at the bottom edge", 0, 6, 0, 0, 2, 2, false, {}, {}},
    {"ends at the top edge", 0, -2, 0, 0, 2, 2, false, {}, {}},
    {"no columns", 1, 1, 0, 0, 0, 2, false, {1, 1, 1, 3}, {0, 0, 0, 2}, true},
    {"negative width", 3, 1, 0, 0, -1, 2, false, {3, 1, 2, 3}, {0, 0, -1, 2}, true},
    {"negative height ending above the top", 1, 1, 0, 0, 2, -1, false, {}, {}},
    {"far beyond", 2000000000, 2000000000, 0, 0, 2000000000, 2000000000, false, {}, {}},
};

void PrintTo(const Clip& c, std::ostream* os) {
    *os << c.name;
}

// Must produce the same text as the fixture's own rectangle formatting, because the results are
// compared with the strings from surfaceCalls.
std::string rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Source pixel (x, y) holds 2v in every channel, v = 16y + x, so that a pixel blended at alpha 128
// over black reads v and names the source pixel it came from.
uint32_t sourceValue(int x, int y) {
    // The largest value, for source pixel 9,7, is 2 * 121 = 242, so it fits a byte. Pixel 2,3 has
    // v = 50 and is stored as 0x646464. A larger source bitmap could overflow into the
    // neighbouring channel.
    const uint32_t v = static_cast<uint32_t>(2 * (16 * y + x));
    return v << 16 | v << 8 | v;
}

class Clipping : public BitmapFixture, public ::testing::WithParamInterface<Clip> {
protected:
    // The device must be up before bitmaps are created, and the surfaces must exist before their
    // addresses go into names. The journal is cleared after the pixels are written, as writing
    // them locks both surfaces.
    void SetUp() override {
        BitmapFixture::SetUp();
        bringUp(32);
        source = makeCreated(BitmapClass::Bits32, 10, 8, "source");
        target = makeCreated(BitmapClass::Bits32, 8, 6, "target");
        std::vector<uint32_t> values;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                values.push_back(sourceValue(x, y));
        writeAll(BitmapFields::surface(source), values);
        fillRaw(BitmapFields::surface(target), 0);
        source->setTarget(target);
        softdd::clearJournal();
        names = {{BitmapFields::surface(source), "own"}, {BitmapFields::surface(target), "target"}};
    }

    // Every target pixel: inside the destination the source pixel the clip maps to (through
    // `expected`), outside 0.
    void expectTarget(const Clip& c, uint32_t (*expected)(uint32_t)) {
        // Reading the pixels adds a Lock and an Unlock of the target to the journal, so tests must
        // check surfaceCalls before calling this.
        const std::vector<uint32_t> pixels = readAll(BitmapFields::surface(target));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = c.draws && x >= c.destination.left && x < c.destination.right &&
                                    y >= c.destination.top && y < c.destination.bottom;
                // A target pixel's distance from the destination corner is added to the source
                // corner. In the "left" row, target pixel 0,1 maps to source pixel 4 + 0 - 0, 0 +
                // 1 - 1, which is 4,0.
                const uint32_t want = inside ? expected(sourceValue(c.source.left + x - c.destination.left,
                                                                    c.source.top + y - c.destination.top))
                                             : 0;
                EXPECT_EQ(pixels[static_cast<size_t>(y * 8 + x)], want) << c.name << " at " << x << "," << y;
            }
    }

    // Both bitmaps belong to the fixture, which deletes them in TearDown; these are plain
    // references to them.
    gfxBitmapDD7* source = nullptr;
    gfxBitmapDD7* target = nullptr;
    std::map<const void*, std::string> names;
};

// Each lock must cover exactly the clipped part, source first, and the two are released in reverse
// order. A request with nothing to draw must not lock at all.
TEST_P(Clipping, BlendLocksTheClippedRectanglesOnly) {
    const Clip& c = GetParam();
    source->blitAlpha(c.x, c.y, c.srcX, c.srcY, c.width, c.height, 128);
    if (c.draws)
        EXPECT_THAT(surfaceCalls(names),
                    ElementsAre("Lock own " + rect(c.source), "Lock target " + rect(c.destination),
                                "Unlock target", "Unlock own"));
    else
        EXPECT_THAT(surfaceCalls(names), IsEmpty());
    // Alpha 128 over black halves each channel, so 0x646464 becomes 0x323232. The shift is applied
    // before the mask, which keeps bits from crossing into the next channel.
    expectTarget(c, [](uint32_t s) { return s >> 1 & 0x7F7F7F; });
    EXPECT_THAT(logLines(2), IsEmpty());
}

// The opaque copy has to clip exactly as the blends do, but it hands both rectangles to BltFast
// and takes no locks. Empty requests that pass clipping still reach BltFast, are refused there,
// and leave one error naming the source bitmap and an unchanged target.
TEST_P(Clipping, OpaqueCopyUsesTheSameRectangles) {
    const Clip& c = GetParam();
    source->blit(c.x, c.y, c.srcX, c.srcY, c.width, c.height);
    if (c.draws || c.refusedByCopy) {
        EXPECT_THAT(surfaceCalls(names),
                    ElementsAre("BltFast target " + rect(c.destination) + " from own " + rect(c.source)));
    } else {
        EXPECT_THAT(surfaceCalls(names), IsEmpty());
    }
    expectTarget(c, [](uint32_t s) { return s; });
    if (c.refusedByCopy)
        EXPECT_THAT(logLines(2), ElementsAre(AllOf(HasSubstr("DDERR_INVALIDRECT"), HasSubstr("source"))));
    else
        EXPECT_THAT(logLines(2), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sides, Clipping, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                             // Test names may hold only letters, digits and underscores, so "no
                             // columns" becomes "no_columns". Row names must still differ after
                             // this replacement. The cast matters because isalnum is undefined for
                             // negative char values.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- the two locks ---------------------------------------------------------------------------------

class BlendLocks : public BitmapFixture, public ::testing::WithParamInterface<gfxBlendOp> {
protected:
    // The layer is all 0, so the weight stays 128 and the layered operations draw as well. Magenta
    // over green makes a successful blend visible: for plain alpha, 0x07E0 turns into 0x7BEF.
    void SetUp() override {
        BitmapFixture::SetUp();
        bringUp(16);
        source = makeCreated(BitmapClass::Bits16, 4, 3, "hero.png");
        target = makeCreated(BitmapClass::Bits16, 6, 5, "target");
        source->attachAlpha(grayImage(4, 3, std::vector<uint8_t>(12, 0)).get());
        fillRaw(BitmapFields::surface(source), 0xF81F);
        fillRaw(BitmapFields::surface(target), 0x07E0);
        source->setTarget(target);
        softdd::clearJournal();
        gfxHostLog::clearCapture();
        // The addresses are taken once the surfaces exist; they identify the surface in scripted
        // failures and in the journal.
        own = BitmapFields::surface(source);
        onto = BitmapFields::surface(target);
        names = {{own, "own"}, {onto, "target"}};
    }
    // The 4 x 3 source is drawn whole at 1,1 and fits the 6 x 5 target, so no clipping takes part
    // in these tests.
    void draw() { blendThroughSlot(source, GetParam(), 1, 1, 0, 0, 4, 3, kTint, 128); }

    static constexpr uint8_t kTint[3] = {255, 255, 255};
    gfxBitmapDD7* source = nullptr;
    gfxBitmapDD7* target = nullptr;
    IDirectDrawSurface7* own = nullptr;
    IDirectDrawSurface7* onto = nullptr;
    std::map<const void*, std::string> names;
};

TEST_P(BlendLocks, TargetIsUnlockedBeforeOwnSurface) {
    draw();
    EXPECT_THAT(surfaceCalls(names),
                ElementsAre("Lock own 0,0,4,3", "Lock target 1,1,5,4", "Unlock target", "Unlock own"));
    // Both locks must wait for a busy surface and carry no other flag.
    for (const softdd::JournalEntry& e : softdd::journal()) {
        if (e.method == softdd::Method::Lock) {
            EXPECT_EQ(e.flags, DDLOCK_WAIT);
        }
    }
}

TEST_P(BlendLocks, FailedOwnLockIsReportedWithTheNameAndLocksNothingElse) {
    // Taken before the failure is scripted, because readAll locks the surface itself and its
    // entries have to be cleared from the journal.
    const std::vector<uint32_t> before = readAll(onto);
    softdd::clearJournal();
    // Refuses the next Lock of the source surface once; after that, locks work normally again.
    softdd::scriptResult(softdd::Method::Lock, DDERR_SURFACELOST, 1, own);
    draw();
    // The target must not be touched, and there must be no Unlock for a lock that was never
    // obtained.
    EXPECT_THAT(surfaceCalls(names), ElementsAre("Lock own 0,0,4,3"));
    EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("hero.png")));
    EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("DDERR_SURFACELOST")));
    EXPECT_EQ(readAll(onto), before);
}

TEST_P(BlendLocks, FailedTargetLockUnlocksOwnSurfaceAndTheNextCallSucceeds) {
    const std::vector<uint32_t> before = readAll(onto);
    softdd::clearJournal();
    softdd::scriptResult(softdd::Method::Lock, DDERR_SURFACEBUSY, 1, onto);
    draw();
    // The source lock was already held when the target refused, so it has to be given back, while
    // the target gets no Unlock. If the source stayed locked, the second draw below would fail.
    EXPECT_THAT(surfaceCalls(names), ElementsAre("Lock own 0,0,4,3", "Lock target 1,1,5,4", "Unlock own"));
    EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("hero.png")));
    EXPECT_EQ(readAll(onto), before);

    softdd::clearJournal();
    gfxHostLog::clearCapture();
    draw();
    EXPECT_THAT(surfaceCalls(names),
                ElementsAre("Lock own 0,0,4,3", "Lock target 1,1,5,4", "Unlock target", "Unlock own"));
    EXPECT_THAT(logLines(2), IsEmpty());
    // Shows that the second draw really changed pixels, not merely that it made the right calls.
    EXPECT_NE(readAll(onto), before);
}

// A refused Unlock is reported and tried again, on either surface: neither stays locked, so the
// next call draws instead of meeting DDERR_SURFACEBUSY for good.
TEST_P(BlendLocks, RefusedUnlockIsReportedAndTriedAgain) {
    // Each surface refuses one Unlock in turn. If all four draws land, the target's green goes
    // from 63 to 31, 15, 7 and 3, so every comparison with an earlier state still finds a
    // difference.
    for (IDirectDrawSurface7* refusing : {onto, own}) {
        SCOPED_TRACE(names[refusing]);
        softdd::clearJournal();
        gfxHostLog::clearCapture();
        softdd::scriptResult(softdd::Method::Unlock, DDERR_GENERIC, 1, refusing);
        draw();
        EXPECT_THAT(logLines(2), ElementsAre(AllOf(HasSubstr("hero.png"), HasSubstr("DDERR_GENERIC"))));
        // Checked right after the failed attempt: despite the refusal, both surfaces must be free
        // by the time the blend returns.
        EXPECT_FALSE(softdd::surfaceLocked(own));
        EXPECT_FALSE(softdd::surfaceLocked(onto));

        const std::vector<uint32_t> before = readAll(onto);
        gfxHostLog::clearCapture();
        draw();
        EXPECT_THAT(logLines(2), IsEmpty());
        EXPECT_NE(readAll(onto), before) << "the next blend draws";
    }
}

TEST_P(BlendLocks, SourceRectangleOutsideTheBitmapIsRefusedAndReported) {
    const std::vector<uint32_t> before = readAll(onto);
    softdd::clearJournal();
    // Two columns past the right edge, and one row above the top.
    blendThroughSlot(source, GetParam(), 0, 0, 2, 0, 4, 3, kTint, 128);
    blendThroughSlot(source, GetParam(), 0, 0, 0, -1, 4, 3, kTint, 128);
    // The source rectangle is not clipped to the bitmap. It goes to Lock as requested, 2 + 4 = 6
    // columns on a bitmap 4 wide, and the refusal there ends the blend before the target is
    // locked.
    EXPECT_THAT(surfaceCalls(names), ElementsAre("Lock own 2,0,6,3", "Lock own 0,-1,4,2"));
    EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("hero.png"), HasSubstr("hero.png")));
    EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("DDERR_INVALIDRECT"), HasSubstr("DDERR_INVALIDRECT")));
    EXPECT_EQ(readAll(onto), before);
}

TEST_P(BlendLocks, OwnSurfaceAsTargetIsReportedAndDrawsNothing) {
    source->setTarget(source);
    const std::vector<uint32_t> before = readAll(own);
    softdd::clearJournal();
    blendThroughSlot(source, GetParam(), 0, 0, 0, 0, 2, 2, kTint, 128);
    // The second lock meets a surface that is already locked and is refused. The first lock is
    // then released, so the surface is unlocked once, not twice.
    EXPECT_THAT(surfaceCalls(names), ElementsAre("Lock own 0,0,2,2", "Lock own 0,0,2,2", "Unlock own"));
    EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("hero.png")));
    EXPECT_EQ(readAll(own), before);
}

// Covers each missing requirement: a bitmap without a surface, a target without one, a layered
// blend without a layer, a tinted blend with a null tint, and a bitmap after unload. All must
// return silently, without a lock or an error message.
TEST_P(BlendLocks, NothingIsLockedWithoutSurfaceTargetLayerOrTint) {
    const gfxBlendOp op = GetParam();
    gfxBitmapDD7* empty = make(BitmapClass::Bits16);
    empty->setTarget(target);
    gfxBitmapDD7* targetless = makeCreated(BitmapClass::Bits16, 4, 3, "targetless");
    targetless->attachAlpha(grayImage(4, 3, std::vector<uint8_t>(12, 0)).get());
    targetless->setTarget(empty);
    gfxBitmapDD7* layerless = makeCreated(BitmapClass::Bits16, 4, 3, "layerless");
    layerless->setTarget(target);
    softdd::clearJournal();

    blendThroughSlot(empty, op, 0, 0, 0, 0, 2, 2, kTint, 128);
    blendThroughSlot(targetless, op, 0, 0, 0, 0, 2, 2, kTint, 128);
    // Only the operations that need a layer or a tint are tried without one; the others would draw
    // normally and lock both surfaces.
    if (isLayered(op)) blendThroughSlot(layerless, op, 0, 0, 0, 0, 2, 2, kTint, 128);
    if (isTinted(op)) blendThroughSlot(source, op, 0, 0, 0, 0, 2, 2, nullptr, 128);
    // Comes last, because source is needed with its surface and layer for the null tint case
    // above.
    source->unload();
    blendThroughSlot(source, op, 0, 0, 0, 0, 2, 2, kTint, 128);

    EXPECT_EQ(softdd::countCalls(softdd::Method::Lock), 0u);
    EXPECT_THAT(logLines(2), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, BlendLocks, ::testing::ValuesIn(kAllOps),
                         [](const ::testing::TestParamInfo<gfxBlendOp>& info) { return opName(info.param); });

// ---- the MMX class -----------------------------------------------------------------------------------

using MmxAlphaLayer = BitmapFixture;

// The plain 32-bit class serves as the reference for the MMX class. Both get the same pixels,
// layer and background, and both draw onto targets of the plain class, so only the source class
// differs. The fixed seed makes each run repeat the same sequence.
TEST_F(MmxAlphaLayer, EqualsThe32BitClassOnRandomData) {
    bringUp(32);
    std::mt19937 random(20240611);
    const int width = 37, height = 23, targetWidth = 41, targetHeight = 29;
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    for (uint32_t& p : pixels)
        p = random();
    std::vector<uint8_t> layer(static_cast<size_t>(width * height));
    for (uint8_t& b : layer)
        b = static_cast<uint8_t>(random());
    std::vector<uint32_t> under(static_cast<size_t>(targetWidth * targetHeight));
    for (uint32_t& p : under)
        p = random();

    gfxBitmapDD7* plain = makeCreated(BitmapClass::Bits32, width, height, "plain");
    gfxBitmapDD7* lanes = makeCreated(BitmapClass::Bits32Mmx, width, height, "lanes");
    gfxBitmapDD7* plainTarget = makeCreated(BitmapClass::Bits32, targetWidth, targetHeight, "plain target");
    gfxBitmapDD7* lanesTarget = makeCreated(BitmapClass::Bits32, targetWidth, targetHeight, "lanes target");
    for (gfxBitmapDD7* b : {plain, lanes}) {
        writeAll(BitmapFields::surface(b), pixels);
        b->attachAlpha(grayImage(width, height, layer).get());
    }
    writeAll(BitmapFields::surface(plainTarget), under);
    writeAll(BitmapFields::surface(lanesTarget), under);
    plain->setTarget(plainTarget);
    lanes->setTarget(lanesTarget);

    for (int i = 0; i < 99; ++i) {
        // x runs from -5 to 44 and y from -4 to 31 on a 41 x 29 target, so clipping on every side
        // and complete misses can both occur.
        const int x = static_cast<int>(random() % 50) - 5, y = static_cast<int>(random() % 36) - 4;
        const int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 30);
        const int srcX = static_cast<int>(random() % 20), srcY = static_cast<int>(random() % 12);
        const int sx = std::min(srcX, width - 1), sy = std::min(srcY, height - 1);
        // The size is cut so that the source rectangle stays inside the bitmap, since Lock would
        // refuse it otherwise. With srcX 19 and w 40, 37 - 19 = 18 columns remain. Odd and even
        // widths both occur, which matters as a 64-bit MMX register holds two such pixels.
        const int cw = std::min(w, width - sx), ch = std::min(h, height - sy);
        const uint8_t alpha = static_cast<uint8_t>(random());
        SCOPED_TRACE("iteration " + std::to_string(i));
        plain->blitAlphaLayer(x, y, sx, sy, cw, ch, alpha);
        lanes->blitAlphaLayer(x, y, sx, sy, cw, ch, alpha);
        // Compares the whole target, fourth bytes included. Blends build on earlier results, so
        // the test stops at the first difference, and the trace names the iteration that caused
        // it.
        ASSERT_EQ(readAll(BitmapFields::surface(lanesTarget)), readAll(BitmapFields::surface(plainTarget)));
    }
    // Without this, two classes that both drew nothing would pass as equal.
    EXPECT_NE(readAll(BitmapFields::surface(lanesTarget)), under);
    EXPECT_THAT(logLines(2), IsEmpty());
}

} // namespace
