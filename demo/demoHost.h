// The demo's use of the reference host engine: loading the plug-in, the engine window, the message
// pump, PNG files and the bitmaps the host owns through its factory.
#pragma once

#include "demoScene.h"

#include "host/gfxHostTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class gfxRenderer;
class gfxSubsystem;
class gfxHostRecovery;

namespace demo {

// The plug-in, loaded by path the way a host loads it.
class HostPlugin {
public:
    HostPlugin();
    ~HostPlugin();
    HostPlugin(const HostPlugin&) = delete;
    HostPlugin& operator=(const HostPlugin&) = delete;
    bool load(const std::string& path, std::string& error);
    // CreateGfxSubsystem through the exported symbol (asked once more when it gives none); null
    // when it gives none.
    gfxSubsystem* createSubsystem();
    // The loaded plug-in's version as it answers it; empty when it does not say.
    std::string version() const;
    void unload();
    // The plug-in built with the demo.
    static std::string defaultPath();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The engine window in the display stand-in (the host's context, which the Platform functions act
// on), centred on the desktop, of the size the Platform functions report; pumpMessages hands its
// display-change messages to the attached renderer and then calls the hook (the live view's events).
HWND openEngineWindow(int width, int height);
void attachRenderer(gfxRenderer* renderer);
void setPumpHook(int (*hook)(void* context), void* context);
// Destroys the window and forgets the renderer and the hook.
void closeEngineWindow();
// Platform::MessagePump.
int pumpMessages();
// An RGB PNG of what the monitor shows now.
bool writeScreenshot(const std::string& path, std::string& error);

// The display the demo runs on (the stand-in's, configured as the machine).
struct DisplayMode {
    int width = 0;
    int height = 0;
    int bpp = 0;
};
// The channel layouts the display can be given, by the names --layout takes; empty where the
// hardware's own layout is the only one.
std::vector<std::string> displayLayouts();
// The layout each depth with a choice starts in, as "565 at 16 bits, 8888 at 32 bits"; empty where
// the hardware's own layout is the only one.
std::string displayDefaultLayouts();
// Sets the desktop's mode and, unless `layout` is empty, the channel layout in which the display
// shows the modes of that layout's depth (one of displayLayouts()).
void configureDisplay(int width, int height, int bpp, const std::string& layout);
DisplayMode currentDisplayMode();
// Changes the display mode as another program would; false when refused.
bool changeDisplayExternally(int width, int height, int bpp);
// What the monitor shows, 8-bit red, green, blue per pixel, rows packed.
void readVisibleScreen(std::vector<uint8_t>& rgb, int& width, int& height);
// Display objects (DirectDraw objects, surfaces, clippers) still alive, described; empty when none.
std::string liveDisplayObjects();

// A PNG of width x height pixels with 1 (gray), 3 (RGB) or 4 (RGBA) channels, rows packed.
bool writePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string& error);

// The scene's bitmaps, wanted from the host's recovery (which owns them in its factory): created
// through the renderer, loaded from the asset folder through Image::loadImage, after every display
// rebuild created anew (the pixel format, and with it the class, may have changed) and reloaded by
// name, and made again at the next frame when that failed.
class HostBitmaps {
public:
    enum LoadResult { Loaded, NoBitmaps, Failed };
    // NoBitmaps when the renderer's createBitmap gives none; Failed with a reason when an asset's
    // path is too long for a bitmap's name. A bitmap that cannot be made now is made at a later
    // frame; `error` then names the first.
    LoadResult wantAll(gfxRenderer& renderer, gfxHostRecovery& host, const std::string& assetDir,
                       std::string& error);
    // The scene as the host has it now: false, with the scene left empty, while a bitmap is missing.
    bool refresh(const gfxHostRecovery& host);
    const SceneBitmaps& scene() const { return _scene; }

private:
    std::string _assetDir;
    SceneBitmaps _scene;
};

} // namespace demo
