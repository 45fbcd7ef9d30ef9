// The host's graphics framework: the renderer interface a plug-in fills, the wrapper the plug-in's
// entry point returns, the preferences object and the bitmap owner.
#pragma once

#include "gfxExport.h"
#include "gfxHostTypes.h"

#include <cstddef>
#include <cstdint>

class gfxBitmap;
class gfxBitmapFactory;

// The host's preferences object, as far as the plug-in reads it: the second word points to the
// settings record, the third to the section name (a NUL-terminated text). The plug-in does not
// read the first word.
struct gfxSettingsRecord_s;
class ENGINE_API gfxPreferences {
public:
    uint32_t _reserved;
    gfxSettingsRecord_s* _settings;
    char* _section;
};

// The settings record: one leading word, the settings file's path (NUL-terminated), and 4096
// characters after the path's first character the text buffer into which the plug-in formats a
// number before writing it.
struct gfxSettingsRecord_s {
    uint32_t header;
    char path[4096];
    char text[256];
};

// The renderer interface: the host calls the plug-in only through these slots, in this order.
class ENGINE_API gfxRenderer {
public:
    ENGINE_ENTRY gfxRenderer();
    // slot 0
    ENGINE_ENTRY virtual ~gfxRenderer();
    // Brings the renderer up on `window` with the host's preferences: 1 ready, 0 failed.
    virtual int initialize(gfxPreferences* preferences, HWND window) = 0;
    // Takes the renderer down again: 1, or 0 if the teardown failed.
    virtual int shutdown() = 0;
    // Applies the Fullscreen setting the host has just written: 1 switched, 0 otherwise.
    virtual int setFullscreen(HWND window, gfxBitmapFactory* factory) = 0;
    // Told of every display-mode change; records changes made by others. Always false.
    virtual bool displayChanged(HWND window, int width, int height, int bitsPerPixel) = 0;
    // Follows a recorded outside change (between frames): true when one was handled.
    virtual bool extDisplayChanged(gfxBitmapFactory* factory) = 0;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    // Presents the back buffer: 1 presented, 0 otherwise.
    virtual int renderFrame() = 0;
    // A new bitmap fitting the display's pixel format, or null.
    virtual gfxBitmap* createBitmap() = 0;
    // Fills the back buffer with a raw pixel value in its format.
    virtual void clearFrame(uint32_t colour) = 0;
    // Follows the engine window to its new place.
    virtual void moveWindow(HWND window) = 0;
    // slots 12 and 13: the host's own
    ENGINE_ENTRY virtual void registerThread(const char* name);
    ENGINE_ENTRY virtual void unregisterThread(const char* name);
    virtual void drawLine(int x0, int y0, int x1, int y1, float width, const uint8_t* colour) = 0;
    virtual void drawPoint(int x, int y, float size, const uint8_t* colour) = 0;
    // slots 16 and 17: the host's own
    ENGINE_ENTRY virtual void suspend(bool on);
    ENGINE_ENTRY virtual void suspendRenderer(bool on);
    virtual void getScreen(uint8_t* buffer) = 0;
    virtual bool isHWRenderer() const = 0;

protected:
    // The host's preferences, stored by initialize; not owned.
    gfxPreferences* _preferences;
};

// Wraps the renderer a plug-in hands out; the plug-in obtains its storage (memory category 2) and
// constructs it with the renderer. The host owns both from then on.
class ENGINE_API gfxSubsystem {
public:
    ENGINE_ENTRY explicit gfxSubsystem(gfxRenderer* renderer);
    // slot 0
    virtual ~gfxSubsystem();

    gfxRenderer* _renderer;
};

// The host's owner of the bitmaps; around every rebuild of the display the renderer asks it to
// reset them (its result is not looked at).
class ENGINE_API gfxBitmapFactory {
public:
    ENGINE_ENTRY int resetBitmaps();
};

// The plug-in's single plain entry point.
typedef gfxSubsystem* (*CreateGfxSubsystemFn)();
