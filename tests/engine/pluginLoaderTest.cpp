/*
 * Opens libraries through gfxPluginLoader and checks both outcomes. A library that cannot serve
 * leaves the loader closed, without an entry point and with an error that tells the reason and the
 * path. The built plug-in is opened, its entry point creates a subsystem, and the subsystem is
 * deleted before the loader closes, because its code lives in the loaded library.
 */
#include "gfxTestHost.h"
#include "engine/gfxHostFramework.h"

#include "engine/gfxPluginLoader.h"
#include "engine/gfxHostMemory.h"
#include "host/gfxdd7Version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using PluginLoaderTest = gfxTestHost;

TEST_F(PluginLoaderTest, ReportsLibrariesThatCannotServeAsPlugIns) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(tempPath("broken.so"), std::ios::binary) << "not a shared library";
    ASSERT_EQ(::mkfifo(tempPath("fifo.so").c_str(), 0600), 0);
    // A loader that waited on the FIFO would hang the test: end the process instead.
    ::alarm(60);
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {
        {tempPath("missing.so"), "cannot open plug-in"},
        {tempPath("broken.so"), "cannot open plug-in"},
        {"libm.so.6", "has no entry point CreateGfxSubsystem"},
        {"", "no plug-in path given"},
        {tempPath("fifo.so"), "is not a regular file"},
        {tempDir(), "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        // Each says CreateGfxSubsystem is a function; none is code of its library, and calling it
        // would crash the host.
        {GFX_HOSTILE_entryInData, "its entry point CreateGfxSubsystem is not a function"},
        {GFX_HOSTILE_absoluteEntry, "its entry point CreateGfxSubsystem is not a function"},
        {GFX_HOSTILE_ifuncToData, "its entry point CreateGfxSubsystem is not a function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new loader for each case keeps an earlier error from satisfying the check.
        gfxPluginLoader loader;
        EXPECT_FALSE(loader.open(c.path.c_str()));
        EXPECT_FALSE(loader.isOpen());
        EXPECT_EQ(loader.entryPoint(), nullptr);
        EXPECT_NE(loader.error().find(c.error), std::string::npos) << loader.error();
        EXPECT_NE(loader.error().find(c.path), std::string::npos) << "the error names the library";
    }
    ::alarm(0);
}

TEST_F(PluginLoaderTest, LoadsTheBuiltPlugInAndItsSubsystemComesBack) {
    gfxPluginLoader loader;
    ASSERT_TRUE(loader.open(GFX_PLUGIN_PATH)) << loader.error();
    ASSERT_NE(loader.entryPoint(), nullptr);
    // Taken just before the entry point runs, so blocks already held in category 2 do not disturb
    // the count; creating the subsystem must add exactly two.
    const uint64_t before = gfxHostMemory()->stats(2).blocks;
    gfxSubsystem* subsystem = loader.entryPoint()();
    ASSERT_NE(subsystem, nullptr);
    EXPECT_NE(subsystem->_renderer, nullptr);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, before + 2) << "the renderer and its wrapper";
    // This has to come before close(): destroying the objects runs code of the plug-in.
    gfxHostDeleteSubsystem(subsystem);
    // The version the plug-in answers, logged with the path.
    EXPECT_EQ(loader.version(), GFXDD7_VERSION_STRING);
    // The captured text still carries its colour markup, hence the ^C00FF00 in front of the
    // version.
    EXPECT_NE(logText(0).find(std::string("plug-in ") + GFX_PLUGIN_PATH + " loaded, version ^C00FF00" +
                              GFXDD7_VERSION_STRING),
              std::string::npos)
        << logText(0);
    // Closing also clears the version, so a closed loader answers an empty one.
    loader.close();
    EXPECT_FALSE(loader.isOpen());
    EXPECT_EQ(loader.version(), "");
}

} // namespace
