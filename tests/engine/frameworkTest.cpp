/*
 * Exercises the engine's host-side objects against fake renderers and bitmaps, with no graphics
 * device. The first tests cover single objects: who owns a renderer, the renderer's thread and
 * suspend state, the settings record's layout, and the bitmap base's names and alpha test. The
 * factory tests then write small PNG files and take bitmaps through load, reset, recreate and
 * destroy. They share one static count of living bitmaps, which has to be back at zero when a test
 * ends, so a leaked object fails even a test that does not look for it.
 */
#include "engineFakes.h"
#include "engine/gfxHostFramework.h"
#include "gfxTestHost.h"

#include "engine/gfxPng.h"
#include "engine/gfxHostImage.h"
#include "engine/gfxHostMemory.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The cast is unchecked: it holds only for bitmaps made by FakeRenderer or declared as FakeBitmap.
// A null pointer stays null.
FakeBitmap* fake(gfxBitmap* bitmap) {
    return static_cast<FakeBitmap*>(bitmap);
}

using FrameworkTest = gfxTestHost;

TEST_F(FrameworkTest, SubsystemLivesInCategoryTwoAndDeletesItsRenderer) {
    bool destroyed = false;
    auto* renderer = new FakeRenderer(&destroyed);
    EXPECT_EQ(renderer->preferences(), nullptr);
    // Counted after the renderer exists, so that the one extra block below can only come from the
    // subsystem.
    const uint64_t before = gfxHostMemory()->stats(2).blocks;
    gfxSubsystem* subsystem = gfxHostNewSubsystem(renderer);
    ASSERT_NE(subsystem, nullptr);
    EXPECT_EQ(subsystem->_renderer, renderer);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, before + 1);
    gfxHostDeleteSubsystem(subsystem);
    EXPECT_TRUE(destroyed);

    gfxHostMemory()->refuseCategory(2);
    bool untouched = false;
    auto* kept = new FakeRenderer(&untouched);
    EXPECT_EQ(gfxHostNewSubsystem(kept), nullptr);
    // The refusal is state of the shared memory manager, so it is lifted as soon as the refused
    // call is over.
    gfxHostMemory()->refuseCategory(-1);
    EXPECT_FALSE(untouched) << "a refused subsystem must not take the renderer";
    // Ownership passes only on success, so the caller still has to delete here. The flag is
    // checked before this, since the destructor sets it.
    delete kept;
}

TEST_F(FrameworkTest, RendererKeepsTheBookkeepingOfTheHostsOwnSlots) {
    FakeRenderer renderer;
    gfxRenderer& base = renderer;
    base.registerThread("main");
    base.registerThread("loader");
    base.unregisterThread("loader");
    base.unregisterThread("main");
    // One more removal than there were registrations: the count has to stop at 0 and not reach -1.
    base.unregisterThread("main");
    EXPECT_EQ(gfxHostRegisteredThreads(&renderer), 0);
    base.suspend(true);
    EXPECT_TRUE(gfxHostSuspended(&renderer));
    // Suspended through one method and resumed through the other, which shows that both change the
    // state gfxHostSuspended reads.
    base.suspendRenderer(false);
    EXPECT_FALSE(gfxHostSuspended(&renderer));
}

TEST_F(FrameworkTest, PreferencesKeepTheSettingsRecordLayout) {
    ASSERT_NE(preferences(), nullptr);
    EXPECT_STREQ(preferences()->sectionName(), kSection);
    EXPECT_EQ(preferences()->settingsPath(), settingsPath());
    // The accessors of a live object and the offsets of the plain struct must agree: the text
    // begins 4096 bytes after the path.
    EXPECT_EQ(preferences()->settingsText() - preferences()->settingsPath(), 4096);
    EXPECT_EQ(offsetof(gfxSettingsRecord_s, text) - offsetof(gfxSettingsRecord_s, path), 4096u);

    // With its terminating null this path takes kPathSize + 1 bytes, one more than the limit.
    const std::string tooLong(gfxHostPreferences::kPathSize, 'p');
    gfxHostPreferences refused("Graphics", tooLong.c_str());
    EXPECT_STREQ(refused.settingsPath(), "") << "a truncated path would name another file";
    EXPECT_NE(plainLogText(2).find("settings path longer"), std::string::npos);
}

TEST_F(FrameworkTest, BitmapBaseStartsEmptyClonesNamesAndTestsAlpha) {
    FakeBitmap bitmap(16), other(16);
    EXPECT_EQ(bitmap._alphaLayer, nullptr);
    EXPECT_STREQ(bitmap._imageName, "");
    EXPECT_STREQ(bitmap._alphaName, "");
    gfxHostImage image;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    ASSERT_TRUE(image.setPixels(pixel, 1, 1, 4));
    other.load(&image, nullptr, "sprite.png", "sprite-alpha.png");
    bitmap.clone(&other);
    EXPECT_STREQ(bitmap._imageName, "sprite.png");
    EXPECT_STREQ(bitmap._alphaName, "sprite-alpha.png");

    // A 2x2 layer: top row transparent, bottom row opaque.
    uint8_t layer[4] = {255, 200, 0, 127};
    bitmap.setAlphaLayer(layer, 2, 2);
    // The bitmap stands at (10, 20). Point (11, 21) is therefore layer column 1, row 1, the value
    // 127, which counts as a hit, while 200 and 255 do not: high values are the transparent ones.
    // The last two cases lie just outside, to the right and to the left.
    struct Case {
        int px, py;
        bool beforeSetup, afterSetup;
    } cases[] = {
        {10, 20, true, false}, {11, 20, true, false},  {10, 21, true, true},
        {11, 21, true, true},  {12, 20, false, false}, {9, 21, false, false},
    };
    // The unprepared pass has to come first, as nothing undoes setupAlphaTest. Until it runs,
    // every tested point inside the rectangle hits.
    for (bool setup : {false, true}) {
        if (setup) bitmap.setupAlphaTest();
        for (const Case& c : cases)
            EXPECT_EQ(bitmap.alphaTest(10, 20, c.px, c.py, 2, 2), setup ? c.afterSetup : c.beforeSetup)
                << c.px << "," << c.py << (setup ? " after setup" : "");
    }
    // The layer is a local array, so it is taken away before the bitmap's destructor runs.
    bitmap.setAlphaLayer(nullptr, 0, 0);
}

// Gives each test three small PNG files and a fake renderer. The factories are locals of the test
// bodies, so they are gone when TearDown counts the living bitmaps, and the renderer, a member,
// outlives them.
class FactoryTest : public gfxTestHost {
protected:
    // GoogleTest skips the test body after a fatal failure here, so no test runs without its
    // files.
    void SetUp() override {
        gfxTestHost::SetUp();
        FakeBitmap::live = 0;
        const uint8_t rgba[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
        const uint8_t gray[4] = {0, 64, 128, 255};
        ASSERT_TRUE(gfxWritePng(tempPath("ship.png").c_str(), 2, 2, 4, rgba, 8));
        ASSERT_TRUE(gfxWritePng(tempPath("ship-alpha.png").c_str(), 2, 2, 1, gray, 2));
        ASSERT_TRUE(gfxWritePng(tempPath("tile.png").c_str(), 2, 2, 4, rgba, 8));
    }
    void TearDown() override {
        EXPECT_EQ(FakeBitmap::live, 0) << "bitmaps left alive";
        gfxTestHost::TearDown();
    }
    FakeRenderer renderer;
};

TEST_F(FactoryTest, ResetUnloadsAndRecreateMakesNewBitmapsForTheNewDepth) {
    const std::string ship = tempPath("ship.png"), alpha = tempPath("ship-alpha.png"),
                      tile = tempPath("tile.png");
    {
        // The inner block destroys the factory before the log is checked, so its destruction has
        // to be silent too.
        gfxHostBitmapFactory factory(&renderer);
        gfxBitmap* loaded = factory.loadBitmap(ship.c_str(), alpha.c_str(), true);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(factory.loadBitmap(tile.c_str()), nullptr);
        gfxBitmap* target = factory.createBlank("target", 32, 16);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(factory.find(ship.c_str()), loaded);
        EXPECT_EQ(factory.find("target"), target);
        EXPECT_EQ(factory.find("nothing"), nullptr);
        EXPECT_EQ(fake(loaded)->alphaComplement, 1);

        // This returns how many bitmaps were reset, whereas recreateBitmaps returns how many
        // failed.
        EXPECT_EQ(factory.resetBitmaps(), 3);
        for (std::size_t i = 0; i < factory.count(); ++i)
            EXPECT_FALSE(fake(factory.at(i))->loaded) << i;

        renderer.depth = 32;
        EXPECT_EQ(factory.recreateBitmaps(), 0);
        EXPECT_EQ(FakeBitmap::live, 3) << "the old objects are deleted";
        ASSERT_EQ(factory.count(), 3u);
        for (std::size_t i = 0; i < factory.count(); ++i) {
            FakeBitmap* bitmap = fake(factory.at(i));
            SCOPED_TRACE(bitmap->_imageName);
            EXPECT_EQ(bitmap->depth, 32);
            EXPECT_TRUE(bitmap->loaded);
        }
        // Recreating deleted the objects behind `loaded` and `target`, so both have to be looked
        // up again by name.
        FakeBitmap* reloaded = fake(factory.find(ship.c_str()));
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(reloaded->reloads, 1) << "reloaded by its names";
        EXPECT_STREQ(reloaded->_alphaName, alpha.c_str());
        EXPECT_EQ(reloaded->alphaComplement, 1);
        FakeBitmap* blank = fake(factory.find("target"));
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->reloads, 0);
        EXPECT_EQ(blank->width, 32);
        EXPECT_EQ(blank->height, 16);
    }
    EXPECT_EQ(logText(2), "");
}

TEST_F(FactoryTest, FailuresAreLoggedAndLoseNothing) {
    gfxHostBitmapFactory factory(&renderer);
    EXPECT_EQ(factory.loadBitmap(tempPath("missing.png").c_str()), nullptr);
    // The picture itself is readable here; the missing alpha file alone makes the whole load fail.
    EXPECT_EQ(factory.loadBitmap(tempPath("ship.png").c_str(), tempPath("missing.png").c_str()), nullptr);
    EXPECT_EQ(factory.createBlank("empty", 0, 4), nullptr);
    EXPECT_EQ(factory.count(), 0u);
    EXPECT_EQ(FakeBitmap::live, 0);
    EXPECT_EQ(logEntries(2).size(), 3u);

    ASSERT_NE(factory.loadBitmap(tempPath("ship.png").c_str()), nullptr);
    ASSERT_NE(factory.loadBitmap(tempPath("tile.png").c_str()), nullptr);
    std::remove(tempPath("tile.png").c_str());
    EXPECT_EQ(factory.recreateBitmaps(), 1);
    EXPECT_NE(plainLogText(2).find("cannot recreate bitmap " + tempPath("tile.png")), std::string::npos);
    ASSERT_EQ(factory.count(), 2u) << "a failed bitmap stays listed";

    // Without a bitmap from the renderer the entry keeps its names and comes back later.
    renderer.refuse = true;
    EXPECT_EQ(factory.recreateBitmaps(), 2);
    EXPECT_EQ(factory.at(0), nullptr);
    renderer.refuse = false;
    // The ship comes back, but the tile's file is still gone, so one failure remains.
    EXPECT_EQ(factory.recreateBitmaps(), 1);
    EXPECT_TRUE(fake(factory.find(tempPath("ship.png").c_str()))->loaded);

    EXPECT_TRUE(factory.destroyBitmap(factory.at(0)));
    FakeBitmap stranger(16);
    // The factory must not delete a bitmap it does not list; this one is on the stack.
    EXPECT_FALSE(factory.destroyBitmap(&stranger));
    EXPECT_EQ(factory.count(), 1u);
}

} // namespace
