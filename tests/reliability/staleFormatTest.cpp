// Bitmaps made while the display is in another depth than the one last analysed: after an outside
// change not yet followed, or a rebuild that failed after the display mode was set. The renderer
// still picks the class of the old depth, but the new surface takes the display's new format, so
// its memory holds fewer bytes per pixel than the class would write.
#include "gfxTestHost.h"
#include "engine/gfxHostFramework.h"

#include "engine/gfxHost.h"
#include "engine/gfxHostImage.h"
#include "host/gfxBitmap.h"
#include "softddControl.h"
#include "renderer/gfxRendererDD7.h"

#include <cstring>
#include <vector>

namespace {

class StaleFormat : public gfxTestHost {
protected:
    void SetUp() override {
        gfxTestHost::SetUp();
        softdd::setDesktopMode(1024, 768, 32);
        writeSettings({{"Fullscreen", 0}});
        subsystem = CreateGfxSubsystem();
        ASSERT_NE(subsystem, nullptr);
        renderer = subsystem->_renderer;
        ASSERT_EQ(renderer->initialize(preferences(), window()), 1);
        // Another program takes the display to 16 bits; the renderer has not followed yet.
        ASSERT_TRUE(softdd::changeDisplayModeExternally(1024, 768, 16));
    }
    void TearDown() override {
        if (renderer) renderer->shutdown();
        gfxHostDeleteSubsystem(subsystem);
        const softdd::LiveCounts live = softdd::liveObjects();
        EXPECT_EQ(live.directDraw + live.surfaces + live.clippers, 0);
        gfxTestHost::TearDown();
    }

    // The bytes of the locked bitmap's rows, as far as a 16-bit row reaches.
    static std::vector<uint8_t> rows(const gfxLockInfo& info, int width, int height) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(info.bits) + y * info.pitch;
            bytes.insert(bytes.end(), row, row + width * 2);
        }
        return bytes;
    }

    gfxSubsystem* subsystem = nullptr;
    gfxRenderer* renderer = nullptr;
};

TEST_F(StaleFormat, LoadLockAndPixelsWriteNothingIntoMemoryOfAnotherDepth) {
    gfxBitmap* bitmap = renderer->createBitmap();
    ASSERT_NE(bitmap, nullptr);
    std::vector<uint8_t> white(16 * 16 * 4, 0xff);
    gfxHostImage image;
    ASSERT_TRUE(image.setPixels(white.data(), 16, 16, 4));
    bitmap->load(&image, nullptr, "white", nullptr);

    gfxLockInfo info = {};
    bitmap->lock(&info);
    ASSERT_NE(info.bits, nullptr);
    const std::vector<uint8_t> before = rows(info, 16, 16);
    for (uint8_t byte : before)
        EXPECT_NE(byte, 0xff) << "32-bit pixels were copied into 16-bit memory";
    const uint8_t red[3] = {255, 0, 0};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            bitmap->setPixel(x, y, red);
    EXPECT_EQ(rows(info, 16, 16), before) << "setPixel wrote 32-bit pixels into 16-bit memory";
    bitmap->unlock();

    // A blend from 16-bit memory onto the 32-bit back buffer walks neither.
    const uint8_t tint[3] = {10, 20, 30};
    bitmap->blitAlpha(0, 0, 0, 0, 16, 16, 128);
    bitmap->blitTinted(0, 0, 0, 0, 16, 16, tint, 128);
    delete bitmap;
}

} // namespace
