// The built plug-in loads like a host loads it: by file name, with the entry point found by its
// plain name, and runs a frame on its own copy of the device state.
#include "engine/gfxHost.h"
#include "host/MemoryMgr.h"
#include "host/gfxRenderer.h"
#include "host/qoLogger.h"
#include "softddControl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>

namespace {

TEST(PluginLoadTest, EntryPointCreatesASubsystemThatRunsAndDeletesCleanly) {
    qoLogger::setTerminal(nullptr, false);
    softdd::reset();
    const uint64_t blocksBefore = g_MemoryPtr->stats(2).blocks;

    void* library = dlopen(GFX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateGfxSubsystemFn>(dlsym(library, "CreateGfxSubsystem"));
    ASSERT_NE(create, nullptr) << dlerror();

    gfxSubsystem* subsystem = create();
    ASSERT_NE(subsystem, nullptr);
    gfxRenderer* renderer = subsystem->renderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->isHWRenderer());
    EXPECT_EQ(g_MemoryPtr->stats(2).blocks, blocksBefore + 2) << "the renderer and its wrapper";

    const std::string settings = testing::TempDir() + "gfxdd7_plugin.ini";
    std::remove(settings.c_str());
    gfxPreferences preferences("Video", settings.c_str());
    HWND window = gfxHost::createWindow(10, 10, 800, 600);
    ASSERT_EQ(renderer->initialize(&preferences, window), 1);
    renderer->clearFrame(0);
    EXPECT_EQ(renderer->renderFrame(), 1);
    EXPECT_EQ(renderer->shutdown(), 1);

    delete subsystem;
    EXPECT_EQ(g_MemoryPtr->stats(2).blocks, blocksBefore);
    EXPECT_EQ(g_MemoryPtr->wrongCategoryFrees(), 0u);
    const softdd::LiveCounts live = softdd::liveObjects();
    EXPECT_EQ(live.directDraw + live.surfaces + live.clippers, 0);
    EXPECT_EQ(dlclose(library), 0);
    gfxHost::reset();
    std::remove(settings.c_str());
}

} // namespace
