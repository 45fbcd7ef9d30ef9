// The entry point and the renderer as an object.
#include "rendererFixture.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostMemory.h"
#include "engine/gfxHostLog.h"

#include <cstring>

namespace {

using RendererObjectTest = RendererTest;

// The renderer's storage is the first request CreateGfxSubsystem makes. Refusing it must end the
// call there, with null, one level 2 log entry and a request count still at 1.
TEST_F(RendererObjectTest, RefusedRendererStorage) {
    gfxHostMemory()->refuseRequest(1);
    EXPECT_EQ(CreateGfxSubsystem(), nullptr);
    EXPECT_EQ(gfxHostMemory()->requestCount(), 1u) << "no request for the wrapper";
    EXPECT_EQ(capturedLog(),
              std::vector<std::string>{logEntry(2, "Failed to create renderer: ^CFFFF00gfxRendererDD7^c\f")});
}

// Request 2 is the wrapper's, made when the renderer already has its block in category 2. A block
// count of 0 therefore shows that the renderer was freed again on the failure path, not just that
// the wrapper was never made.
TEST_F(RendererObjectTest, RefusedWrapperStorageLeavesNothingBehind) {
    gfxHostMemory()->refuseRequest(2);
    EXPECT_EQ(CreateGfxSubsystem(), nullptr);
    EXPECT_EQ(gfxHostMemory()->requestCount(), 2u);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 0u);
    EXPECT_EQ(capturedLog(), std::vector<std::string>{logEntry(
                                 2, "Failed to create graphics subsystem: ^CFFFF00gfxSubsystem^c\f")});
}

TEST_F(RendererObjectTest, SubsystemWrapsARendererInCategoryTwo) {
    gfxSubsystem* subsystem = CreateGfxSubsystem();
    ASSERT_NE(subsystem, nullptr);
    EXPECT_NE(dynamic_cast<gfxRendererDD7*>(subsystem->_renderer), nullptr);
    // The two blocks are the renderer and its wrapper. Deleting the subsystem below has to give
    // back both, so the wrapper is responsible for its renderer.
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 2u);
    EXPECT_TRUE(capturedLog().empty());
    EXPECT_TRUE(softdd::journal().empty()) << "no DirectDraw work before initialize";
    gfxHostDeleteSubsystem(subsystem);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 0u);
}

// Either base deletes a renderer whole, back into category 2; a device-state object made on its own
// lives in category 0.
TEST_F(RendererObjectTest, StorageGoesBackToItsCategoryThroughEitherBase) {
    gfxRendererDD7* viaHost = new gfxRendererDD7();
    gfxRendererDD7* viaDevice = new gfxRendererDD7();
    gfxDirectDraw7* alone = new gfxDirectDraw7();
    ASSERT_NE(viaHost, nullptr);
    ASSERT_NE(viaDevice, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 2u);
    EXPECT_EQ(gfxHostMemory()->stats(0).blocks, 1u);

    // Each renderer is deleted through a different base, so both bases have to lead to the
    // complete object's destructor and to the deallocation that matches category 2. A delete that
    // took the base's own route could return the block to category 0, which the wrong-category
    // count would show.
    delete static_cast<gfxRenderer*>(viaHost);
    delete static_cast<gfxDirectDraw7*>(viaDevice);
    delete alone;
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 0u);
    EXPECT_EQ(gfxHostMemory()->stats(0).blocks, 0u);
    EXPECT_EQ(gfxHostMemory()->wrongCategoryFrees(), 0u);
}

TEST_F(RendererObjectTest, ConstructionAndCopies) {
    Renderer renderer;
    // These values hold before initialize has run: a desktop of 800 x 600 at 8 bits, with a
    // display change expected but none pending.
    EXPECT_EQ(renderer._desktopWidth, 800);
    EXPECT_EQ(renderer._desktopHeight, 600);
    EXPECT_EQ(renderer._desktopBitsPerPixel, 8);
    EXPECT_TRUE(renderer._expectDisplayChange);
    EXPECT_FALSE(renderer._displayChangePending);
    EXPECT_FALSE(renderer.isHWRenderer());
    EXPECT_TRUE(capturedLog().empty());

    // The desktop fields and both flags get values other than the constructed ones checked above,
    // for example 1280 against 800. A copy that skipped one of them would keep its default and
    // fail.
    renderer._preferences = _preferences;
    renderer._desktopWidth = 1280;
    renderer._desktopHeight = 1024;
    renderer._desktopBitsPerPixel = 24;
    renderer._expectDisplayChange = false;
    renderer._displayChangePending = true;
    renderer._window = _window;
    renderer._changedWidth = 640;
    renderer._changedHeight = 480;
    renderer._changedBitsPerPixel = 16;
    const auto expectSame = [&](const Renderer& copy) {
        EXPECT_EQ(copy._preferences, _preferences);
        EXPECT_EQ(copy._desktopWidth, 1280);
        EXPECT_EQ(copy._desktopHeight, 1024);
        EXPECT_EQ(copy._desktopBitsPerPixel, 24);
        EXPECT_FALSE(copy._expectDisplayChange);
        EXPECT_TRUE(copy._displayChangePending);
        EXPECT_EQ(copy._window, _window);
        EXPECT_EQ(copy._changedWidth, 640);
        EXPECT_EQ(copy._changedHeight, 480);
        EXPECT_EQ(copy._changedBitsPerPixel, 16);
    };
    const Renderer copied(renderer);
    expectSame(copied);
    // This object starts with the constructed defaults, so the assignment has to overwrite them.
    // The copy constructor, tested just above, is a separate path.
    Renderer assigned;
    assigned = renderer;
    expectSame(assigned);
    EXPECT_FALSE(assigned.isHWRenderer());
}

TEST_F(RendererObjectTest, SlotsThatDoNothing) {
    Renderer renderer;
    ASSERT_EQ(renderer.initialize(_preferences, _window), 1);
    // The log and the journal are emptied after initialize, so the checks for emptiness below
    // concern the slot calls alone.
    gfxHostLog::clearCapture();
    softdd::clearJournal();

    uint8_t buffer[64];
    // The buffer is filled with a known pattern so that a getScreen that stored anything else,
    // zeros included, would be noticed.
    std::memset(buffer, 0xA5, sizeof buffer);
    renderer.getScreen(buffer);
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0xA5);

    const uint8_t colour[3] = {255, 255, 255};
    gfxRenderer& slots = renderer;
    slots.beginFrame();
    slots.drawLine(0, 0, 100, 100, 3.0f, colour);
    slots.drawPoint(10, 10, 5.0f, colour);
    slots.endFrame();
    EXPECT_FALSE(slots.isHWRenderer());
    EXPECT_TRUE(softdd::journal().empty()) << "nothing reaches the back buffer or any other object";
    EXPECT_TRUE(capturedLog().empty());
    // The shutdown comes last because the helper also clears the captured log, which the line
    // above still has to inspect.
    shutDown(renderer);
}

// The device state belongs to the process, not to the renderer object.
TEST_F(RendererObjectTest, DeletingWithoutShutdownReleasesNothing) {
    gfxRendererDD7* renderer = new gfxRendererDD7();
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->initialize(_preferences, _window), 1);
    // The baseline is taken while the renderer still exists: the static pointers, the number of
    // live objects and the DirectDraw reference count. After the delete, equal values mean that
    // the destructor neither released an object nor cleared a pointer.
    IDirectDraw7* ddraw = Device::_ddraw;
    IDirectDrawSurface7* backbuffer = Device::_backbuffer;
    const softdd::LiveCounts live = softdd::liveObjects();
    const ULONG references = softdd::refCount(ddraw);
    softdd::clearJournal();
    gfxHostLog::clearCapture();

    delete static_cast<gfxRenderer*>(renderer);
    EXPECT_EQ(Device::_ddraw, ddraw);
    EXPECT_EQ(Device::_backbuffer, backbuffer);
    EXPECT_EQ(softdd::liveObjects().surfaces, live.surfaces);
    EXPECT_EQ(softdd::refCount(ddraw), references);
    EXPECT_TRUE(softdd::journal().empty());
    EXPECT_TRUE(capturedLog().empty());
    // The renderer's own block was in category 2 as well, so a count of 3 would mean that its
    // storage had not been freed.
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 2u) << "only the two lists are left";
}

} // namespace
