// The host application's context: the engine window in the display stand-in, the size the
// engine's drawing area is to have, and the renderer that hears of display changes. The Platform
// functions (host/Platform.h) act on this context; the demo and the tests set it up.
//
// One context per process, driven from one thread, like the display stand-in under it.
#pragma once

#include "../host/gfxExport.h"
#include "../host/gfxHostTypes.h"

#include <string>

class gfxRenderer;

class ENGINE_API gfxHost {
public:
    // What the renderer last passed to Platform::SetVideoInfo.
    struct VideoInfo {
        bool set;
        int width;
        int height;
        int bitsPerPixel;
        bool fullscreen;
    };
    // Called once by every Platform::MessagePump after the window messages, for events of a live
    // window; returns how many it handled.
    typedef int (*PumpHook)(void* context);

    // Makes the engine window with its client area at (x, y) and the given size, which become the
    // windowed placement and the configured window size. Replaces (destroys) an earlier engine
    // window. Null when the stand-in refuses the size.
    static HWND createWindow(int x, int y, int width, int height);
    static HWND window();

    // The size Platform::GetWindowWidth and GetWindowHeight answer (default 640 x 480).
    static void setWindowSize(int width, int height);
    // Where the client area's top-left corner goes in windowed mode.
    static void setWindowedPlacement(int x, int y);

    // The renderer that MessagePump tells of display changes; null for none.
    static void setRenderer(gfxRenderer* renderer);
    static gfxRenderer* renderer();

    static VideoInfo videoInfo();
    static void setPumpHook(PumpHook hook, void* context);

    // Writes what the monitor shows now as an RGB PNG (atomically). False, with error set when
    // given, on failure.
    static bool writeScreenshot(const char* path, std::string* error = nullptr);

    // Back to the start: destroys the engine window and forgets the renderer, the hook, the
    // video information, the placement and the size.
    static void reset();
};
