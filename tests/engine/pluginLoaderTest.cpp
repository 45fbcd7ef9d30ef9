#include "gfxTestHost.h"
#include "engine/gfxHostFramework.h"

#include "engine/gfxPluginLoader.h"
#include "engine/gfxHostMemory.h"
#include "host/gfxdd7Version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using PluginLoaderTest = gfxTestHost;

TEST_F(PluginLoaderTest, ReportsLibrariesThatCannotServeAsPlugIns) {
    std::ofstream(tempPath("broken.so"), std::ios::binary) << "not a shared library";
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {
        {tempPath("missing.so"), "cannot open plug-in"},
        {tempPath("broken.so"), "cannot open plug-in"},
        {"libm.so.6", "has no entry point CreateGfxSubsystem"},
        {"", "no plug-in path given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        gfxPluginLoader loader;
        EXPECT_FALSE(loader.open(c.path.c_str()));
        EXPECT_FALSE(loader.isOpen());
        EXPECT_EQ(loader.entryPoint(), nullptr);
        EXPECT_NE(loader.error().find(c.error), std::string::npos) << loader.error();
        EXPECT_NE(loader.error().find(c.path), std::string::npos) << "the error names the library";
    }
}

TEST_F(PluginLoaderTest, LoadsTheBuiltPlugInAndItsSubsystemComesBack) {
    gfxPluginLoader loader;
    ASSERT_TRUE(loader.open(GFX_PLUGIN_PATH)) << loader.error();
    ASSERT_NE(loader.entryPoint(), nullptr);
    const uint64_t before = gfxHostMemory()->stats(2).blocks;
    gfxSubsystem* subsystem = loader.entryPoint()();
    ASSERT_NE(subsystem, nullptr);
    EXPECT_NE(subsystem->_renderer, nullptr);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, before + 2) << "the renderer and its wrapper";
    gfxHostDeleteSubsystem(subsystem);
    // The version the plug-in answers, logged with the path.
    EXPECT_EQ(loader.version(), GFXDD7_VERSION_STRING);
    EXPECT_NE(logText(0).find(std::string("plug-in ") + GFX_PLUGIN_PATH + " loaded, version ^C00FF00" +
                              GFXDD7_VERSION_STRING),
              std::string::npos)
        << logText(0);
    loader.close();
    EXPECT_FALSE(loader.isOpen());
    EXPECT_EQ(loader.version(), "");
}

} // namespace
