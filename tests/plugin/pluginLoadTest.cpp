// The built plug-in loads like a host loads it: by file name, with the entry point found by its
// plain name.
#include "host/MemoryMgr.h"
#include "host/gfxRenderer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(PluginLoadTest, EntryPointCreatesASubsystemThatDeletesCleanly) {
    if (!g_MemoryPtr) g_MemoryPtr = new MemoryMgr();
    const uint64_t blocksBefore = g_MemoryPtr->stats(2).blocks;

    void* library = dlopen(GFX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateGfxSubsystemFn>(dlsym(library, "CreateGfxSubsystem"));
    ASSERT_NE(create, nullptr) << dlerror();

    gfxSubsystem* subsystem = create();
    ASSERT_NE(subsystem, nullptr);
    ASSERT_NE(subsystem->renderer(), nullptr);
    EXPECT_FALSE(subsystem->renderer()->isHWRenderer());
    EXPECT_EQ(g_MemoryPtr->stats(2).blocks, blocksBefore + 2) << "the renderer and its wrapper";

    delete subsystem;
    EXPECT_EQ(g_MemoryPtr->stats(2).blocks, blocksBefore);
    EXPECT_EQ(g_MemoryPtr->wrongCategoryFrees(), 0u);
    EXPECT_EQ(dlclose(library), 0);
}

} // namespace
