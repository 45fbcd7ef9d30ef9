// A minimal host: loads the gfxdd7 plug-in, starts it in a window, draws one bitmap with an
// opaque copy and a constant-alpha blend, presents the frame and shuts everything down again.
// It uses only the host headers and the reference host engine (gfxdd7::engine); on Linux the
// window lives on the engine's display stand-in.
//
//   minimal-host [PLUGIN] [SCREENSHOT.png]
//
// PLUGIN defaults to the plug-in of the package it was built against. Exit code 0 when every
// step worked and nothing was left allocated, 1 otherwise; each failure is said on stderr.
#include "gfxdd7/engine/gfxHost.h"
#include "gfxdd7/engine/gfxHostFramework.h"
#include "gfxdd7/engine/gfxHostImage.h"
#include "gfxdd7/engine/gfxHostLog.h"
#include "gfxdd7/engine/gfxHostMemory.h"
#include "gfxdd7/engine/gfxPluginLoader.h"
#include "gfxdd7/host/gfxBitmap.h"
#include "gfxdd7/host/gfxRenderer.h"
#include "gfxdd7/host/gfxdd7Version.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "minimal-host: %s failed\n", what);
    return ok;
}

// A 64 x 64 checkerboard of two colours, red, green, blue and alpha per pixel.
bool makeCheckerboard(gfxHostImage& image) {
    const int size = 64;
    std::vector<uint8_t> pixels(size * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &pixels[(y * size + x) * 4];
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = light ? 240 : 30;
            p[1] = light ? 200 : 60;
            p[2] = light ? 40 : 140;
            p[3] = 255;
        }
    }
    return image.setPixels(pixels.data(), size, size, 4);
}

// Everything between loading the plug-in and unloading it: 0 when every step worked.
int runRenderer(gfxRenderer& renderer, const char* screenshot) {
    // The settings file the plug-in reads and writes (Fullscreen=0 by default: windowed).
    gfxHostPreferences preferences("gfxdd7", "minimal-host.ini");
    HWND window = gfxHost::createWindow(64, 48, 640, 480);
    if (!check(window != nullptr, "creating the engine window")) return 1;

    int failures = 0;
    // initialize is called once, and shutdown after it whatever initialize answered.
    if (check(renderer.initialize(&preferences, window) == 1, "initialize")) {
        gfxHostImage image;
        // The host owns the bitmaps the renderer creates and deletes them before shutdown.
        gfxBitmap* bitmap = renderer.createBitmap();
        if (check(bitmap != nullptr, "createBitmap") && check(makeCheckerboard(image), "making the image") &&
            check(bitmap->load(&image, nullptr, "checkerboard", nullptr) == 1, "loading the bitmap")) {
            renderer.clearFrame(0);
            bitmap->blit(16, 16, 0, 0, 64, 64);
            bitmap->blitAlpha(48, 48, 0, 0, 64, 64, 128);
            failures += !check(renderer.renderFrame() == 1, "presenting the frame");
            if (screenshot != nullptr)
                failures += !check(gfxHost::writeScreenshot(screenshot), "writing the screenshot");
        } else {
            ++failures;
        }
        delete bitmap;
    } else {
        ++failures;
    }
    failures += !check(renderer.shutdown() == 1, "shutdown");
    gfxHost::reset();
    return failures;
}

} // namespace

int main(int argc, char** argv) {
#if defined(MINIMAL_HOST_PLUGIN)
    const std::string defaultPlugin = MINIMAL_HOST_PLUGIN;
#else
    const std::string defaultPlugin = gfxPluginLoader::libraryFileName("gfxdd7");
#endif
    const std::string plugin = argc > 1 ? argv[1] : defaultPlugin;
    const char* screenshot = argc > 2 ? argv[2] : nullptr;
    gfxHostLog::setTerminal(stdout, gfxHostLog::colourWanted(stdout));
    std::printf("minimal-host: host headers %s, plug-in %s\n", GFXDD7_VERSION_STRING, plugin.c_str());

    gfxPluginLoader loader;
    if (!loader.open(plugin.c_str())) {
        std::fprintf(stderr, "minimal-host: %s\n", loader.error().c_str());
        return 1;
    }
    // The subsystem owns the renderer; both live in memory category 2 of the host's manager.
    gfxSubsystem* subsystem = loader.entryPoint()();
    if (!check(subsystem != nullptr && subsystem->_renderer != nullptr, "CreateGfxSubsystem")) return 1;
    int failures = runRenderer(*subsystem->_renderer, screenshot);
    gfxHostDeleteSubsystem(subsystem);
    // The plug-in's code goes with the library: close it only after its last object is deleted.
    loader.close();

    failures += !check(gfxHostMemory()->outstandingBlocks() == 0, "returning every memory block");
    std::printf("minimal-host: %s\n", failures == 0 ? "done" : "FAILED");
    return failures == 0 ? 0 : 1;
}
