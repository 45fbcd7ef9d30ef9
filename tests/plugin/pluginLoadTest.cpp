// The built plug-in loads like a host loads it: by file name, with the entry point found by its
// plain name, and runs a frame on its own copy of the device state.
#include "engine/gfxHost.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostMemory.h"
#include "host/gfxRenderer.h"
#include "engine/gfxHostLog.h"
#include "host/gfxdd7Version.h"
#include "softddControl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace {

// Opens the built plug-in with dlopen and checks what a host needs from it: a working entry point,
// the exported class members and the version query. The first test follows a host's whole path,
// from the entry point to the subsystem and its renderer, through one frame, to shutdown, deletion
// and unloading. It compares block counts with those from before the load, so that anything left
// behind shows. Addresses obtained from the library hold only while it is loaded, so each test
// closes it after its last use.
TEST(PluginLoadTest, EntryPointCreatesASubsystemThatRunsAndDeletesCleanly) {
    gfxHostLog::setTerminal(nullptr, false);
    softdd::reset();
    const uint64_t blocksBefore = gfxHostMemory()->stats(2).blocks;

    // RTLD_NOW resolves all undefined functions at once, so a missing one fails here with a
    // message and not in mid-frame. RTLD_LOCAL keeps the plug-in's symbols out of the global
    // scope, so they are looked up through the handle.
    void* library = dlopen(GFX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateGfxSubsystemFn>(dlsym(library, "CreateGfxSubsystem"));
    ASSERT_NE(create, nullptr) << dlerror();

    gfxSubsystem* subsystem = create();
    ASSERT_NE(subsystem, nullptr);
    gfxRenderer* renderer = subsystem->_renderer;
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->isHWRenderer());
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, blocksBefore + 2) << "the renderer and its wrapper";

    const std::string settings = testing::TempDir() + "gfxdd7_plugin.ini";
    // A settings file left by an earlier run could change how the renderer starts, so it is
    // removed before the preferences are opened.
    std::remove(settings.c_str());
    gfxHostPreferences preferences("Video", settings.c_str());
    HWND window = gfxHost::createWindow(10, 10, 800, 600);
    ASSERT_EQ(renderer->initialize(&preferences, window), 1);
    renderer->clearFrame(0);
    EXPECT_EQ(renderer->renderFrame(), 1);
    EXPECT_EQ(renderer->shutdown(), 1);

    // Deletion has to come before dlclose, while the code of the plug-in's objects is still
    // mapped. Afterwards the block count must be back at its starting value, with no block freed
    // under a category other than its own.
    gfxHostDeleteSubsystem(subsystem);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, blocksBefore);
    EXPECT_EQ(gfxHostMemory()->wrongCategoryFrees(), 0u);
    const softdd::LiveCounts live = softdd::liveObjects();
    EXPECT_EQ(live.directDraw + live.surfaces + live.clippers, 0);
    EXPECT_EQ(dlclose(library), 0);
    gfxHost::reset();
    std::remove(settings.c_str());
}

// The classes exported by name, as a host built against them links to them: each symbol under its
// compiler name, which the table shows beside the name it stands for. Constructors and destructors
// have one symbol per variant (complete object, base subobject, deleting).
TEST(PluginLoadTest, ClassMembersAreExportedByName) {
    const struct {
        const char* symbol;
        const char* demangled;
    } exports[] = {
        {"_ZN14gfxDirectDraw7C1Ev", "gfxDirectDraw7::gfxDirectDraw7()"},
        {"_ZN14gfxDirectDraw7C2Ev", "gfxDirectDraw7::gfxDirectDraw7()"},
        {"_ZN14gfxDirectDraw7C1ERKS_", "gfxDirectDraw7::gfxDirectDraw7(gfxDirectDraw7 const&)"},
        {"_ZN14gfxDirectDraw7C2ERKS_", "gfxDirectDraw7::gfxDirectDraw7(gfxDirectDraw7 const&)"},
        {"_ZN14gfxDirectDraw7D0Ev", "gfxDirectDraw7::~gfxDirectDraw7()"},
        {"_ZN14gfxDirectDraw7D1Ev", "gfxDirectDraw7::~gfxDirectDraw7()"},
        {"_ZN14gfxDirectDraw7D2Ev", "gfxDirectDraw7::~gfxDirectDraw7()"},
        {"_ZN14gfxDirectDraw7aSERKS_", "gfxDirectDraw7::operator=(gfxDirectDraw7 const&)"},
        {"_ZN14gfxDirectDraw715s_createSurfaceEiib", "gfxDirectDraw7::s_createSurface(int, int, bool)"},
        {"_ZN14gfxDirectDraw712_reportErrorEiPKc", "gfxDirectDraw7::_reportError(int, char const*)"},
        {"_ZN14gfxDirectDraw711_backbufferE", "gfxDirectDraw7::_backbuffer"},
        {"_ZN14gfxRendererDD7C1Ev", "gfxRendererDD7::gfxRendererDD7()"},
        {"_ZN14gfxRendererDD7C1ERKS_", "gfxRendererDD7::gfxRendererDD7(gfxRendererDD7 const&)"},
        {"_ZN14gfxRendererDD7D0Ev", "gfxRendererDD7::~gfxRendererDD7()"},
        {"_ZN14gfxRendererDD7D1Ev", "gfxRendererDD7::~gfxRendererDD7()"},
        {"_ZN14gfxRendererDD7aSERKS_", "gfxRendererDD7::operator=(gfxRendererDD7 const&)"},
        {"_ZN14gfxRendererDD79_testModeEiiib", "gfxRendererDD7::_testMode(int, int, int, bool)"},
        {"_ZN14gfxRendererDD711_chooseModeEv", "gfxRendererDD7::_chooseMode()"},
        {"_ZN14gfxRendererDD711_modeSwitchEP6HWND__", "gfxRendererDD7::_modeSwitch(HWND__*)"},
        {"_ZN14gfxRendererDD721_testFullscreenSwitchEv", "gfxRendererDD7::_testFullscreenSwitch()"},
    };
    void* library = dlopen(GFX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const auto& e : exports) {
        SCOPED_TRACE(e.demangled);
        int status = -1;
        // __cxa_demangle returns a buffer from malloc, so the pointer releases it with free and
        // not delete. Status 0 means success and is checked before the name is read.
        std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(e.symbol, nullptr, nullptr, &status),
                                                    std::free);
        ASSERT_EQ(status, 0);
        // This checks the table itself. Variants such as C1 and C2 demangle to the same text, so a
        // mix-up between them would not show here.
        EXPECT_STREQ(name.get(), e.demangled) << "the table names another symbol";
        EXPECT_NE(dlsym(library, e.symbol), nullptr) << e.symbol << " is not exported";
    }
    EXPECT_EQ(dlclose(library), 0);
}

// The version query answers the version the plug-in was built as, by number and as text, beside the
// entry point.
TEST(PluginLoadTest, VersionQueryAnswersTheBuiltVersion) {
    void* library = dlopen(GFX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym returns a bare address, so these casts must match the real signatures; neither
    // compiler nor loader would notice a difference.
    auto number = reinterpret_cast<int (*)()>(dlsym(library, "gfxdd7Version"));
    auto text = reinterpret_cast<const char* (*)()>(dlsym(library, "gfxdd7VersionString"));
    ASSERT_NE(number, nullptr);
    ASSERT_NE(text, nullptr);
    // The macros are those this test was compiled with, so a library built with other version
    // values fails here.
    EXPECT_EQ(number(), GFXDD7_VERSION_NUMBER);
    EXPECT_STREQ(text(), GFXDD7_VERSION_STRING);
    // The number holds three parts, the lower two with two decimal digits each: 10203 would read
    // as "1.2.3", without leading zeros.
    const std::string expected = std::to_string(number() / 10000) + "." +
                                 std::to_string(number() / 100 % 100) + "." + std::to_string(number() % 100);
    EXPECT_EQ(expected, text()) << "the number and the text say the same version";
    EXPECT_EQ(dlclose(library), 0);
}

} // namespace
