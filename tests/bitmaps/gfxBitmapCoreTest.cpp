// Loading, names, alpha layers, the opaque copy and locking of gfxBitmapDD7, on the stand-in.
#include "bitmapFixture.h"
#include "engine/gfxHostImage.h"
#include "engine/gfxHostLog.h"

#include "host/CPUInfo.h"

#include <gmock/gmock.h>

#include "engine/gfxPng.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include <unistd.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Joins left, top, right and bottom with commas, so a failed comparison shows the whole rectangle
// as text such as "0,0,5,3".
std::string rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// 0xRRGGBB of pixel (x, y) of the test pictures.
uint32_t picture(int x, int y) {
    // The three terms use separate bits, so the sum never carries: x goes to bits 20 to 23, y to
    // bits 12 to 15, and the parity of x + y fills the low four bits of green and of blue. Pixel
    // (2, 3) is 0x200000 + 0x3000 + 0x0F0F = 0x203F0F. The pattern repeats after 16 pixels in
    // either direction.
    return static_cast<uint32_t>(0x100000 * (x & 15) + 0x1000 * (y & 15) + 0x0F0F * ((x + y) & 1));
}

// Goes row by row with x running fastest, the order in which the tests compare it with readAll.
std::vector<uint32_t> pictureOf(int width, int height) {
    std::vector<uint32_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.push_back(picture(x, y));
    return rgb;
}

// The cast keeps the product modulo 256, so byte 37 is 259 - 256 = 3. Since 7 is odd, no value
// repeats within the first 256 bytes, and a shifted or shortened layer shows up in a comparison.
std::vector<uint8_t> rampOf(int width, int height) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 7));
    return bytes;
}

// Gives each test a directory for image files on top of the display fixture. The base is set up
// first and torn down last.
class BitmapCore : public BitmapFixture {
protected:
    void SetUp() override {
        BitmapFixture::SetUp();
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process reuse the path, which works because TearDown removes the
        // directory.
        _dir = fs::temp_directory_path() / ("gfxdd7-bitmaps-" + std::to_string(::getpid()));
        fs::create_directories(_dir);
    }
    void TearDown() override {
        fs::remove_all(_dir);
        BitmapFixture::TearDown();
    }
    // Splits each 0xRRGGBB value into red, green and blue bytes, three to a pixel with no row
    // padding, hence the pitch of width * 3. A failed write is recorded but does not stop the
    // test, and the path is returned either way.
    std::string writePng(const char* name, int width, int height, const std::vector<uint32_t>& rgb) {
        std::vector<uint8_t> bytes;
        for (uint32_t v : rgb)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                       static_cast<uint8_t>(v)});
        const std::string path = (_dir / name).string();
        EXPECT_TRUE(gfxWritePng(path.c_str(), width, height, 3, bytes.data(), width * 3));
        return path;
    }
    // One channel of one byte makes the pitch equal to the width. The bytes must hold width *
    // height values.
    std::string writeGrayPng(const char* name, int width, int height, const std::vector<uint8_t>& bytes) {
        const std::string path = (_dir / name).string();
        EXPECT_TRUE(gfxWritePng(path.c_str(), width, height, 1, bytes.data(), width));
        return path;
    }
    fs::path _dir;
};

TEST_F(BitmapCore, LoadWithoutAlphaHoldsTheImageAndTargetsTheBackBuffer) {
    // The back buffer is narrower and taller than the 64 by 32 image, so the target sizes checked
    // below cannot be mistaken for the bitmap's own.
    bringUp(32, softdd::Layout::Rgb565, 48, 40);
    gfxBitmapDD7* bitmap = make(BitmapClass::Bits32);
    auto image = colourImage(64, 32, pictureOf(64, 32));
    // Cleared after the set-up, so that the journal holds nothing but the calls made by load.
    softdd::clearJournal();

    ASSERT_EQ(bitmap->load(image.get(), nullptr, "tiles.png", nullptr), 1);
    // The whole surface, locked without the system lock, unlocked whole.
    EXPECT_THAT(surfaceCalls({{BitmapFields::surface(bitmap), "own"}}),
                ElementsAre("Lock own", "Unlock own"));
    // surfaceCalls gives the method and the surface but not the flags, so these are read from the
    // journal itself.
    for (const softdd::JournalEntry& call : softdd::journal())
        if (call.method == softdd::Method::Lock) {
            EXPECT_EQ(call.flags, DDLOCK_WAIT | DDLOCK_NOSYSLOCK);
        }

    EXPECT_EQ(BitmapFields::width(bitmap), 64);
    EXPECT_EQ(BitmapFields::height(bitmap), 32);
    EXPECT_EQ(surfaceWidth(BitmapFields::surface(bitmap)), 64);
    EXPECT_EQ(surfaceHeight(BitmapFields::surface(bitmap)), 32);
    EXPECT_EQ(readAll(BitmapFields::surface(bitmap)), pictureOf(64, 32));
    EXPECT_EQ(BitmapFields::imageName(bitmap), "tiles.png");
    EXPECT_EQ(BitmapFields::alphaName(bitmap), "");
    EXPECT_EQ(BitmapFields::alphaLayer(bitmap), nullptr);
    EXPECT_EQ(BitmapFields::target(bitmap), Device::_backbuffer);
    EXPECT_EQ(BitmapFields::targetWidth(bitmap), 48);
    EXPECT_EQ(BitmapFields::targetHeight(bitmap), 40);
    EXPECT_EQ(BitmapFields::testedWidth(bitmap), 64);
    EXPECT_EQ(BitmapFields::testedHeight(bitmap), 32);
    EXPECT_THAT(logLines(2), IsEmpty());
}

TEST_F(BitmapCore, LoadCopiesByTheDisplayFormat) {
    struct Case {
        int bpp;
        softdd::Layout layout;
        uint32_t rgb;
        uint32_t raw;
    };
    // For 0xF88010 in 565, red is 0xF8 >> 3 = 31, green 0x80 >> 2 = 32 and blue 0x10 >> 3 = 2,
    // which gives 31 << 11 | 32 << 5 | 2 = 0xFC02. In 555 green keeps five bits, 16 << 5, and red
    // moves to bit 10: 0x7E02. With blue on top it is 2 << 11 | 32 << 5 | 31 = 0x141F, and with
    // four bits a channel 0x0F81.
    const Case cases[] = {
        {16, softdd::Layout::Rgb565, 0xF88010, 0xFC02},
        {16, softdd::Layout::Rgb555, 0xF88010, 0x7E02},
        {16, softdd::Layout::Bgr565, 0xF88010, 0x141F},
        {16, softdd::Layout::Rgb444, 0xF88010, 0x0F81},
        {24, softdd::Layout::Rgb565, 0xF08010, 0xF08010},
        {32, softdd::Layout::Xrgb8888, 0xF08010, 0xF08010},
        // The 32-bit copy writes blue, green and red into bytes 0 to 2 whatever the masks.
        {32, softdd::Layout::Xbgr8888, 0xF08010, 0xF08010},
        {32, softdd::Layout::Xrgb2101010, 0xF08010, 0xF08010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " " + softdd::layoutInfo(c.layout).name);
        bringUp(c.bpp, c.layout);
        // The class has to match the depth just brought up, because it decides how many bytes a
        // pixel takes in the copy.
        gfxBitmapDD7* bitmap = make(c.bpp == 16   ? BitmapClass::Bits16
                                    : c.bpp == 24 ? BitmapClass::Bits24
                                                  : BitmapClass::Bits32);
        auto image = colourImage(3, 2, std::vector<uint32_t>(6, c.rgb));
        ASSERT_EQ(bitmap->load(image.get(), nullptr, "flat", nullptr), 1);
        EXPECT_EQ(readAll(BitmapFields::surface(bitmap)), std::vector<uint32_t>(6, c.raw));
        // The bitmap is destroyed while its device still exists; the device is then shut down so
        // that the next case can bring up another format.
        destroy(bitmap);
        gfxDirectDraw7::s_terminate();
    }
}

TEST_F(BitmapCore, NamesKeepTheirFirst127Characters) {
    bringUp(16);
    gfxBitmapDD7* bitmap = make(BitmapClass::Bits16);
    // Both names are longer than the limit and use different letters, so a mix-up of the two would
    // show as well as a missing cut.
    const std::string name(200, 'n'), alphaName(200, 'a');
    auto image = colourImage(2, 2, pictureOf(2, 2));
    // The alpha name is stored even though no alpha image comes with it.
    ASSERT_EQ(bitmap->load(image.get(), nullptr, name.c_str(), alphaName.c_str()), 1);
    EXPECT_EQ(BitmapFields::imageName(bitmap), name.substr(0, 127));
    EXPECT_EQ(BitmapFields::alphaName(bitmap), alphaName.substr(0, 127));

    // Starting five characters in still leaves 195, so create has to shorten this name too.
    ASSERT_EQ(bitmap->create(name.c_str() + 5, 2, 2), 1);
    EXPECT_EQ(BitmapFields::imageName(bitmap), name.substr(0, 127));
}

// The names are stored before the surface is made, so they survive the failure and the bitmap
// still knows which files it stands for.
TEST_F(BitmapCore, FailedSurfaceCreationReturns0AfterStoringTheNames) {
    bringUp(16);
    gfxBitmapDD7* bitmap = make(BitmapClass::Bits16);
    auto image = colourImage(2, 2, pictureOf(2, 2));
    softdd::scriptResult(softdd::Method::CreateSurface, DDERR_OUTOFMEMORY);
    EXPECT_EQ(bitmap->load(image.get(), nullptr, "new.png", "new-alpha.png"), 0);
    EXPECT_EQ(BitmapFields::surface(bitmap), nullptr);
    EXPECT_EQ(BitmapFields::imageName(bitmap), "new.png");
    EXPECT_EQ(BitmapFields::alphaName(bitmap), "new-alpha.png");

    // A scripted result answers one call and is then used up, so the second attempt needs its own.
    softdd::scriptResult(softdd::Method::CreateSurface, DDERR_OUTOFMEMORY);
    EXPECT_EQ(bitmap->create("blank", 4, 4), 0);
    EXPECT_EQ(BitmapFields::surface(bitmap), nullptr);
}

TEST_F(BitmapCore, FailedLoadLockOrUnlockIsReportedAndReturns0) {
    bringUp(16);
    // The first pass fails before any pixel is copied, the second after the copy. Both must answer
    // 0, and the message tells which of the two calls failed.
    for (softdd::Method method : {softdd::Method::Lock, softdd::Method::Unlock}) {
        gfxBitmapDD7* bitmap = make(BitmapClass::Bits16);
        auto image = colourImage(2, 2, pictureOf(2, 2));
        gfxHostLog::clearCapture();
        softdd::scriptResult(method, DDERR_SURFACEBUSY);
        EXPECT_EQ(bitmap->load(image.get(), nullptr, "busy.png", nullptr), 0);
        // The surface was created before the failing call and stays with the bitmap, so a null
        // surface is not the sign of a failed load; the return value is.
        EXPECT_NE(BitmapFields::surface(bitmap), nullptr);
        EXPECT_THAT(logLines(2), ElementsAre(HasSubstr(method == softdd::Method::Lock ? "load::Lock()"
                                                                                      : "load::Unlock()")));
    }
}

// A load asked for an alpha layer that could not be made answers 0, so that the host loads it
// again; the next load makes the layer.
TEST_F(BitmapCore, LoadWhoseLayerCannotBeMadeReturns0AndTheNextLoadMakesIt) {
    bringUp(16);
    gfxBitmapDD7* bitmap = make(BitmapClass::Bits16);
    auto image = colourImage(2, 2, pictureOf(2, 2));
    auto alpha = grayImage(2, 2, {1, 2, 3, 4});
    // Layers are counted under category 1, so this refuses the layer's memory while the surface
    // can still be made. Passing -1 lifts the refusal.
    _memory.refuseCategory(1);
    EXPECT_EQ(bitmap->load(image.get(), alpha.get(), "sprite.png", "sprite-alpha.png"), 0);
    _memory.refuseCategory(-1);
    EXPECT_EQ(BitmapFields::alphaLayer(bitmap), nullptr);
    EXPECT_THAT(logLines(2), ElementsAre("Failed to allocate alpha layer for sprite.png.\f"));
    EXPECT_EQ(bitmap->load(image.get(), alpha.get(), "sprite.png", "sprite-alpha.png"), 1);
    ASSERT_NE(BitmapFields::alphaLayer(bitmap), nullptr);
    // Index 3 is the last byte of the 2 by 2 layer, so the copy has reached its end.
    EXPECT_EQ(BitmapFields::alphaLayer(bitmap)[3], 4);
}

// A refused layer leaves the pixels loaded. The answer tells the host whether loading again can
// help: 1 when the same images would meet the same refusal (the sizes differ), so that a host that
// reloads failed bitmaps does not reload this one for ever; 0 when the refusal may pass (the
// surface's description), and then the next load makes the layer.
TEST_F(BitmapCore, LoadAnswersWhetherLoadingAgainCanGiveTheRefusedLayer) {
    // alphaWidth against the image's width of 2 decides whether the sizes differ;
    // refuseDescription makes a GetSurfaceDesc call fail instead.
    struct Case {
        const char* what;
        int alphaWidth;
        bool refuseDescription;
        int answer;
        const char* line;
    };
    const Case cases[] = {
        {"sizes differ", 3, false, 1, "Attempt to attach alpha layer with inconsistent width or height.\f"},
        {"description refused", 2, true, 0, "attachAlpha()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bringUp(16);
        gfxBitmapDD7* bitmap = make(BitmapClass::Bits16);
        auto image = colourImage(2, 2, pictureOf(2, 2));
        auto alpha =
            grayImage(c.alphaWidth, 2, std::vector<uint8_t>(static_cast<size_t>(c.alphaWidth) * 2, 7));
        gfxHostLog::clearCapture();
        // The load's own two descriptions, the target's and then the layer's.
        if (c.refuseDescription) softdd::scriptResult(softdd::Method::GetSurfaceDesc, DDERR_SURFACELOST, 2);
        EXPECT_EQ(bitmap->load(image.get(), alpha.get(), "sprite.png", "sprite-alpha.png"), c.answer);
        // Drops a scripted failure that was not used up, which would otherwise hit a later call in
        // this test.
        softdd::clearScripts();
        EXPECT_NE(BitmapFields::surface(bitmap), nullptr);
        EXPECT_EQ(BitmapFields::alphaLayer(bitmap), nullptr);
        // Other messages may accompany the expected one, so it is enough that one line contains
        // it.
        EXPECT_THAT(logLines(2), Contains(HasSubstr(c.line)));
        // An answer of 0 promises that another load can help, so only then is the load repeated,
        // with the same images and nothing refused.
        if (c.answer == 0) {
            EXPECT_EQ(bitmap->load(image.get(), alpha.get(), "sprite.png", "sprite-alpha.png"), 1);
            EXPECT_NE(BitmapFields::alphaLayer(bitmap), nullptr);
        }
        destroy(bitmap);
        gfxDirectDraw7::s_terminate();
    }
}

TEST_F(BitmapCore, LoadOnALoadedBitmapReplacesSurfaceAndLayerWithoutLeaking) {
    bringUp(16);
    gfxBitmapDD7* bitmap = make(BitmapClass::Bits16);
    auto image = colourImage(4, 4, pictureOf(4, 4));
    auto alpha = grayImage(4, 4, rampOf(4, 4));
    ASSERT_EQ(bitmap->load(image.get(), alpha.get(), "a", "a-alpha"), 1);
    // Kept for comparing addresses only. After the next load it may point to a released surface
    // and must not be used.
    IDirectDrawSurface7* first = BitmapFields::surface(bitmap);
    // Counted while the bitmap holds one surface, together with those of the display. An unchanged
    // count after each replacement shows that the old surface was released.
    const int surfaces = softdd::liveObjects().surfaces;

    auto smaller = colourImage(2, 3, pictureOf(2, 3));
    ASSERT_EQ(bitmap->load(smaller.get(), nullptr, "b", nullptr), 1);
    EXPECT_NE(BitmapFields::surface(bitmap), first);
    EXPECT_EQ(softdd::liveObjects().surfaces, surfaces);
    EXPECT_EQ(BitmapFields::alphaLayer(bitmap), nullptr) << "a layer of the old size must not survive";
    // The layer's memory has to be given back too, not just the pointer cleared.
    EXPECT_EQ(_memory.stats(1).blocks, 0u);

    // create replaces a loaded surface under the same rule as load.
    ASSERT_EQ(bitmap->create("c", 5, 5), 1);
    EXPECT_EQ(softdd::liveObjects().surfaces, surfaces);
    EXPECT_EQ(BitmapFields::width(bitmap), 5);
}

TEST_F(BitmapCore, ReloadBringsBackWhatLoadWasGivenByName) {
    bringUp(32);
    // reload opens its files by the stored names, so the pictures must exist on disk and the full
    // paths serve as names.
    const std::string imagePath = writePng("sprite.png", 6, 4, pictureOf(6, 4));
    const std::string alphaPath = writeGrayPng("sprite-alpha.png", 6, 4, rampOf(6, 4));
    gfxHostImage image, alpha;

    struct Case {
        const char* name;
        bool giveAlphaImage;
        bool giveAlphaName;
        bool layerAfterLoad;
        bool layerAfterReload;
    };
    // The layer after load depends on the alpha image alone, the layer after reload on the alpha
    // name alone. An image without its name therefore loses its layer on reload, and a name
    // without its image gains one.
    const Case cases[] = {
        {"image and alpha file", true, true, true, true},
        {"alpha image without its name", true, false, true, false},
        {"alpha name without its image", false, true, false, true},
        {"no alpha", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfxBitmapDD7* bitmap = make(BitmapClass::Bits32);
        ASSERT_NE(image.loadImage(imagePath.c_str()), 0);
        ASSERT_NE(alpha.loadImage(alphaPath.c_str()), 0);
        ASSERT_EQ(bitmap->load(&image, c.giveAlphaImage ? &alpha : nullptr, imagePath.c_str(),
                               c.giveAlphaName ? alphaPath.c_str() : nullptr),
                  1);
        EXPECT_EQ(BitmapFields::alphaLayer(bitmap) != nullptr, c.layerAfterLoad);

        // Releases the surface and the layer but keeps the names, which are all that reload has to
        // go by.
        bitmap->unload();
        EXPECT_EQ(BitmapFields::surface(bitmap), nullptr);
        EXPECT_EQ(BitmapFields::alphaLayer(bitmap), nullptr);
        EXPECT_EQ(BitmapFields::imageName(bitmap), imagePath);

        // These start out empty, so the pixels and the layer checked below can only have come from
        // the files.
        gfxHostImage lentImage, lentAlpha;
        ASSERT_EQ(bitmap->reload(&lentImage, &lentAlpha), 1);
        EXPECT_EQ(BitmapFields::width(bitmap), 6);
        EXPECT_EQ(BitmapFields::height(bitmap), 4);
        EXPECT_EQ(readAll(BitmapFields::surface(bitmap)), pictureOf(6, 4));
        // Fatal on a mismatch, because the layer is read through this pointer next.
        ASSERT_EQ(BitmapFields::alphaLayer(bitmap) != nullptr, c.layerAfterReload);
        if (c.layerAfterReload) {
            // The layer is a bare pointer without a length; 24 is 6 * 4, one byte a pixel.
            const std::vector<uint8_t> layer(BitmapFields::alphaLayer(bitmap),
                                             BitmapFields::alphaLayer(bitmap) + 24);
            EXPECT_EQ(layer, rampOf(6, 4));
        }
        destroy(bitmap);
    }
    EXPECT_THAT(logLines(2), IsEmpty());
}

TEST_F(BitmapCore, ReloadOfAMissingFileReturns0WithoutAMessage) {
    bringUp(16);
    gfxBitmapDD7* bitmap = make(BitmapClass::Bits16);
    const std::string missing = (_dir / "missing.png").string();
    // create stores the path as the name without needing the file, which leaves reload a name it
    // cannot open.
    ASSERT_EQ(bitmap->create(missing.c_str(), 2, 2), 1);
    bitmap->unload();
    gfxHostImage image, alpha;
    gfxHostLog::clearCapture();
    EXPECT_EQ(bitmap->reload(&image, &alpha), 0);
    EXPECT_THAT(logLines(2), IsEmpty());
}

TEST_F(BitmapCore, AttachAlphaCopiesOrComplementsAndRefusesBadLayers) {
    bringUp(16);
    gfxBitmapDD7* bitmap = makeCreated(BitmapClass::Bits16, 3, 1);

    // The image is a temporary that is gone at the end of this statement, so the bytes read below
    // must be the bitmap's own copy.
    bitmap->attachAlpha(grayImage(3, 1, {0, 128, 255}).get());
    ASSERT_NE(BitmapFields::alphaLayer(bitmap), nullptr);
    EXPECT_THAT(std::vector<uint8_t>(BitmapFields::alphaLayer(bitmap), BitmapFields::alphaLayer(bitmap) + 3),
                ElementsAre(0, 128, 255));

    // The last argument asks for the complement, 255 minus each byte: 0, 128 and 255 become 255,
    // 127 and 0.
    bitmap->attachAlpha(grayImage(3, 1, {0, 128, 255}, true).get());
    ASSERT_NE(BitmapFields::alphaLayer(bitmap), nullptr);
    EXPECT_THAT(std::vector<uint8_t>(BitmapFields::alphaLayer(bitmap), BitmapFields::alphaLayer(bitmap) + 3),
                ElementsAre(255, 127, 0));
    // Two layers were attached and one block is left, so the second attach released the first
    // layer.
    EXPECT_EQ(_memory.stats(1).blocks, 1u);
    EXPECT_THAT(logLines(2), IsEmpty());

    // arrange sets up the refusal just before the attach; it is empty where the image's size alone
    // causes it.
    struct Refusal {
        const char* name;
        std::function<void()> arrange;
        std::unique_ptr<gfxHostImage> image;
        const char* message;
    };
    // Made but never created, so it has no surface to attach a layer to.
    gfxBitmapDD7* empty = make(BitmapClass::Bits16);
    std::vector<Refusal> refusals;
    // Added one at a time because the unique_ptr makes a Refusal movable but not copyable, and an
    // initializer list would have to copy its elements.
    refusals.push_back({"wider image", [] {}, grayImage(4, 1, {1, 2, 3, 4}),
                        "Attempt to attach alpha layer with inconsistent width or height.\f"});
    refusals.push_back({"taller image", [] {}, grayImage(3, 2, {1, 2, 3, 4, 5, 6}),
                        "Attempt to attach alpha layer with inconsistent width or height.\f"});
    refusals.push_back({"memory refused", [this] { _memory.refuseCategory(1); }, grayImage(3, 1, {1, 2, 3}),
                        "Failed to allocate alpha layer for bitmap.\f"});
    for (Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // Each pass starts with a valid layer, so a null pointer afterwards proves that a refused
        // attach drops the old layer and does not keep it.
        bitmap->attachAlpha(grayImage(3, 1, {9, 9, 9}).get());
        ASSERT_NE(BitmapFields::alphaLayer(bitmap), nullptr);
        gfxHostLog::clearCapture();
        r.arrange();
        bitmap->attachAlpha(r.image.get());
        // Lifted at once, so that the next pass can allocate its starting layer.
        _memory.refuseCategory(-1);
        EXPECT_EQ(BitmapFields::alphaLayer(bitmap), nullptr);
        EXPECT_THAT(logLines(2), ElementsAre(r.message));
    }
    EXPECT_EQ(_memory.stats(1).blocks, 0u);

    gfxHostLog::clearCapture();
    empty->attachAlpha(grayImage(3, 1, {1, 2, 3}).get());
    EXPECT_EQ(BitmapFields::alphaLayer(empty), nullptr);
    EXPECT_THAT(logLines(2), ElementsAre("Attempt to attach alpha layer to non-existent surface.\f "));

    // A bitmap that had a layer loses it when its surface is gone.
    bitmap->attachAlpha(grayImage(3, 1, {9, 9, 9}).get());
    // Scripted after the good attach, so the failure meets the second one.
    softdd::scriptResult(softdd::Method::GetSurfaceDesc, DDERR_SURFACELOST);
    gfxHostLog::clearCapture();
    bitmap->attachAlpha(grayImage(3, 1, {1, 2, 3}).get());
    EXPECT_EQ(BitmapFields::alphaLayer(bitmap), nullptr);
    EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("attachAlpha()")));
}

TEST_F(BitmapCore, BlitRetriesWhileStillDrawingAndRestoresALostTarget) {
    bringUp(32);
    gfxBitmapDD7* source = makeCreated(BitmapClass::Bits32, 4, 4, "sprite.png");
    gfxBitmapDD7* target = makeCreated(BitmapClass::Bits32, 8, 8, "target");
    fillRaw(BitmapFields::surface(source), 0x123456);
    fillRaw(BitmapFields::surface(target), 0);
    source->setTarget(target);
    // Lets the journal's calls be compared as text, whichever addresses the surfaces have.
    const std::map<const void*, std::string> names = {{BitmapFields::surface(source), "own"},
                                                      {BitmapFields::surface(target), "target"}};
    IDirectDrawSurface7* onto = BitmapFields::surface(target);
    // The destination is given as edges: left 2 and top 3 plus a size of 4 by 4 end at 6 and 7.
    const std::string copy = "BltFast target 2,3,6,7 from own 0,0,4,4";

    struct Case {
        const char* name;
        std::vector<HRESULT> bltFast; // scripted answers, in order
        HRESULT restore;              // scripted answer of Restore, DD_OK for none
        std::vector<std::string> calls;
        bool reported;
        bool copied;
    };
    // Two busy answers lead to three identical BltFast calls, the last of which copies. A lost
    // target is restored but not drawn again by the same blit, so nothing is copied and nothing
    // reported unless Restore fails as well. Any other error is reported without a retry or a
    // Restore.
    const Case cases[] = {
        {"still drawing twice",
         {DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING},
         DD_OK,
         {copy, copy, copy},
         false,
         true},
        {"lost, restored", {DDERR_SURFACELOST}, DD_OK, {copy, "Restore target"}, false, false},
        {"lost, restore fails", {DDERR_SURFACELOST}, DDERR_WRONGMODE, {copy, "Restore target"}, true, false},
        {"other failure", {DDERR_INVALIDRECT}, DD_OK, {copy}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes what an earlier case copied, and does so before the journal is cleared so that the
        // fill's own calls are not counted.
        fillRaw(onto, 0);
        softdd::clearJournal();
        gfxHostLog::clearCapture();
        for (HRESULT code : c.bltFast)
            softdd::scriptResult(softdd::Method::BltFast, code);
        if (c.restore != DD_OK) softdd::scriptResult(softdd::Method::Restore, c.restore);
        source->blit(2, 3, 0, 0, 4, 4);
        EXPECT_EQ(surfaceCalls(names), c.calls);
        if (c.reported)
            EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("sprite.png")));
        else
            EXPECT_THAT(logLines(2), IsEmpty());
        // (2, 3) is the top left corner of the destination, so it holds the source colour if the
        // copy took place and the 0 of the fill if not.
        EXPECT_EQ(readRaw(onto, 2, 3), c.copied ? 0x123456u : 0u);
        softdd::clearScripts();
    }
}

TEST_F(BitmapCore, BlitOntoAnotherBitmapIsClippedToItsSize) {
    bringUp(24);
    gfxBitmapDD7* source = makeCreated(BitmapClass::Bits24, 20, 4);
    gfxBitmapDD7* target = makeCreated(BitmapClass::Bits24, 100, 2);
    // Each pixel holds its column plus 1, so 0 is left to mean a target pixel that was not
    // written.
    std::vector<uint32_t> columns;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            columns.push_back(static_cast<uint32_t>(x + 1));
    writeAll(BitmapFields::surface(source), columns);
    fillRaw(BitmapFields::surface(target), 0);
    source->setTarget(target);

    // Five columns fall off the left edge, so target column 0 shows source column 5, whose value
    // is 6, and column 14 shows the last one, 20. The height is cut from 4 rows to the target's 2.
    source->blit(-5, 0, 0, 0, 20, 4);
    // Only columns 95 to 99 fit. They take source columns 3 to 7, values 4 to 8, although the
    // requested 20 columns from 3 would run past the source's own width.
    source->blit(95, 0, 3, 0, 20, 4);
    const std::vector<uint32_t> row = readAll(BitmapFields::surface(target));
    for (int x = 0; x < 100; ++x) {
        const uint32_t want = x < 15    ? static_cast<uint32_t>(x + 6)
                              : x >= 95 ? static_cast<uint32_t>(x - 95 + 4)
                                        : 0u;
        EXPECT_EQ(row[static_cast<size_t>(x)], want) << x;
        // The target is 100 wide, so index 100 + x is the same column in its second row.
        EXPECT_EQ(row[static_cast<size_t>(100 + x)], want) << x;
    }
}

TEST_F(BitmapCore, LockFillsTheRecordAndUnlockEndsPixelAccess) {
    for (softdd::Layout layout : {softdd::Layout::Rgb565, softdd::Layout::Rgb555}) {
        bringUp(16, layout);
        gfxBitmapDD7* bitmap = makeCreated(BitmapClass::Bits16, 5, 3);
        gfxLockInfo info;
        // Filled with a pattern so that a field lock leaves unwritten does not pass for a
        // plausible value.
        std::memset(&info, 0xEE, sizeof info);
        softdd::clearJournal();
        bitmap->lock(&info);
        const softdd::JournalEntry& call = softdd::journal().back();
        EXPECT_EQ(call.method, softdd::Method::Lock);
        // Unlike the lock inside load, this one does not ask for DDLOCK_NOSYSLOCK.
        EXPECT_EQ(call.flags, DDLOCK_WAIT);
        EXPECT_EQ(rect(call.rect[0]), "0,0,5,3");
        EXPECT_EQ(info.bits, BitmapFields::lockedBits(bitmap));
        EXPECT_NE(info.bits, nullptr);
        EXPECT_EQ(info.pitch, BitmapFields::lockedPitch(bitmap));
        // Five 16-bit pixels take 10 bytes, but the rows are further apart, so a caller must step
        // by the pitch and not by the width.
        EXPECT_GT(info.pitch, 5 * 2) << "the stand-in pads its rows";
        EXPECT_EQ(info.bitsPerPixel, 16);
        EXPECT_EQ(info.redMask, Device::_redBitMask);
        EXPECT_EQ(info.grnMask, Device::_grnBitMask);
        EXPECT_EQ(info.bluMask, 0x1Fu);
        EXPECT_EQ(info.redBits, Device::_redBits);
        // The sixth green bit of 565 pushes red up to bit 11; with five green bits red starts at
        // bit 10. Blue keeps the low five bits in both layouts.
        EXPECT_EQ(info.grnBits, layout == softdd::Layout::Rgb565 ? 6 : 5);
        EXPECT_EQ(info.bluBits, Device::_bluBits);
        EXPECT_EQ(info.redShift, layout == softdd::Layout::Rgb565 ? 11 : 10);
        EXPECT_EQ(info.grnShift, Device::_grnShift);
        EXPECT_EQ(info.bluShift, 0);

        bitmap->unlock();
        EXPECT_EQ(BitmapFields::lockedBits(bitmap), nullptr);
        // Without a lock getPixel must leave the caller's bytes as they were, so they start with
        // recognisable values.
        uint8_t rgb[3] = {1, 2, 3};
        bitmap->getPixel(0, 0, rgb);
        EXPECT_THAT(rgb, ElementsAre(1, 2, 3));

        // A refused lock writes nothing into the record and keeps the bits null.
        std::memset(&info, 0xEE, sizeof info);
        // A copy of the whole record, compared byte for byte below, catches a write to any field.
        gfxLockInfo untouched = info;
        gfxHostLog::clearCapture();
        softdd::scriptResult(softdd::Method::Lock, DDERR_SURFACEBUSY);
        bitmap->lock(&info);
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
        EXPECT_EQ(BitmapFields::lockedBits(bitmap), nullptr);
        EXPECT_THAT(logLines(2), ElementsAre(HasSubstr("bitmap")));
        destroy(bitmap);
        gfxDirectDraw7::s_terminate();
    }
}

TEST_F(BitmapCore, UnloadWhileLockedLeavesNoLockedSurfaceBehind) {
    bringUp(32);
    gfxBitmapDD7* bitmap = makeCreated(BitmapClass::Bits32, 4, 4, "locked");
    gfxBitmapDD7* painter = makeCreated(BitmapClass::Bits32, 2, 2, "painter");
    painter->setTarget(bitmap); // keeps the surface alive after the unload
    // The record is optional; a null pointer still locks the surface.
    bitmap->lock(nullptr);
    bitmap->unload();
    EXPECT_EQ(BitmapFields::lockedBits(bitmap), nullptr);
    uint8_t rgb[3] = {1, 2, 3};
    // The bitmap has no locked bits any more, so this call must return without writing through the
    // old address.
    bitmap->setPixel(0, 0, rgb);
    gfxHostLog::clearCapture();
    // The blend needs access to the target's pixels, so a lock left behind by the unload would
    // make it fail and leave a message.
    painter->blitAlpha(0, 0, 0, 0, 2, 2, 128);
    EXPECT_THAT(logLines(2), IsEmpty()) << "the surface is still locked";
}

TEST_F(BitmapCore, EmptyOperationsTouchNothing) {
    bringUp(16);
    gfxBitmapDD7* bitmap = makeCreated(BitmapClass::Bits16, 2, 2);
    // Creating the bitmap makes calls of its own, so the journal and the log are emptied before
    // the two operations run.
    softdd::clearJournal();
    gfxHostLog::clearCapture();
    bitmap->emptyOp0();
    bitmap->emptyOp10(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    EXPECT_THAT(softdd::journal(), IsEmpty());
    EXPECT_THAT(gfxHostLog::captured(), IsEmpty());
}

} // namespace
