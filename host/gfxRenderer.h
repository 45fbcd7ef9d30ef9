// The host's graphics framework: the renderer interface a plug-in fills, the wrapper the plug-in's
// entry point returns, the preferences object and the bitmap owner.
#pragma once

#include "gfxExport.h"
#include "gfxHostTypes.h"

#include <cstddef>
#include <cstdint>

class gfxBitmap;
class gfxBitmapFactory;

// Where the settings live. The plug-in takes the section name, the settings-file path and the
// settings text buffer (into which it formats a number before writing it) each time it needs them.
// The record keeps the host's layout: one leading word, the path, and 4096 characters after the
// path's first character the text buffer.
struct gfxSettingsRecord_s {
    static constexpr std::size_t kPathSize = 4096;
    static constexpr std::size_t kTextSize = 256;
    uint32_t header;
    char path[kPathSize];
    char text[kTextSize];
};

class ENGINE_API gfxPreferences {
public:
    gfxPreferences(const char* section, const char* settingsPath);
    ~gfxPreferences();
    gfxPreferences(const gfxPreferences&) = delete;
    gfxPreferences& operator=(const gfxPreferences&) = delete;

    const char* sectionName() const { return _section; }
    const char* settingsPath() const { return _settings->path; }
    char* settingsText() { return _settings->text; }
    std::size_t settingsTextSize() const { return gfxSettingsRecord_s::kTextSize; }

private:
    [[maybe_unused]] uint32_t _reserved; // the first word, which the plug-in does not read
    gfxSettingsRecord_s* _settings;
    char* _section;
};

// The renderer interface: the host calls the plug-in only through these slots, in this order.
class ENGINE_API gfxRenderer {
public:
    ENGINE_ENTRY gfxRenderer();
    gfxRenderer(const gfxRenderer&) = default;
    gfxRenderer& operator=(const gfxRenderer&) = default;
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

    // Host side: the bookkeeping of the host's own slots.
    int registeredThreads() const { return _registeredThreads; }
    bool suspended() const { return _suspended; }

protected:
    gfxPreferences* _preferences;
    // Host bookkeeping for its own slots.
    int _registeredThreads;
    bool _suspended;
};

// Wraps the renderer a plug-in hands out and owns it: deleting the subsystem deletes the renderer
// through its slot 0. Storage of both comes from memory category 2.
class ENGINE_API gfxSubsystem {
public:
    ENGINE_ENTRY explicit gfxSubsystem(gfxRenderer* renderer);
    virtual ~gfxSubsystem();
    gfxSubsystem(const gfxSubsystem&) = delete;
    gfxSubsystem& operator=(const gfxSubsystem&) = delete;

    gfxRenderer* renderer() const { return _renderer; }

    // Storage in memory category 2; a refused request makes the new-expression yield null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    gfxRenderer* _renderer;
};

// The host's owner of the bitmaps it had the renderer create. Around every rebuild of the
// display the renderer asks it to reset them (unload); afterwards the host creates them anew for
// the new pixel format and reloads them by name (recreateBitmaps).
//
// Bitmaps belong to the display they were made for: destroy them (destroyAll or the destructor)
// before the renderer shuts down, and find them again by name after recreateBitmaps, which
// replaces every object.
class ENGINE_API gfxBitmapFactory {
public:
    gfxBitmapFactory();
    explicit gfxBitmapFactory(gfxRenderer* renderer);
    // Deletes every bitmap it owns.
    virtual ~gfxBitmapFactory();
    gfxBitmapFactory(const gfxBitmapFactory&) = delete;
    gfxBitmapFactory& operator=(const gfxBitmapFactory&) = delete;

    // Unloads every bitmap; returns how many were unloaded.
    virtual int resetBitmaps();

    // --- host side -----------------------------------------------------------------------------
    void setRenderer(gfxRenderer* renderer);
    gfxRenderer* renderer() const;

    // A new bitmap from the renderer, owned here and left as the renderer made it; null when there
    // is no renderer or it gives none. Recreated empty unless the host loaded it by its names.
    gfxBitmap* createBitmap();
    // A blank bitmap of the given size, named for look-up; null on failure. Recreated blank at the
    // same size (the pixels are not kept).
    gfxBitmap* createBlank(const char* name, int width, int height);
    // A bitmap loaded from an image file and, when alphaPath is given, a gray alpha file; the paths
    // are its names. The alpha layer holds how much each pixel lowers the alpha: complementAlpha
    // says the file holds opacity instead (white opaque), so the layer takes 255 - v. Null on
    // failure (logged at level 2).
    gfxBitmap* loadBitmap(const char* imagePath, const char* alphaPath = nullptr,
                          bool complementAlpha = false);
    // Deletes every bitmap and makes each anew through the renderer (the depth may have changed),
    // loaded again by its names or created blank again. Returns how many could not be restored
    // (each logged at level 2); those stay in the list, empty, or without an object when the
    // renderer gave none.
    int recreateBitmaps();
    // Tries again, once, to make the bitmaps that recreateBitmaps (or an earlier call of this)
    // could not restore: reloaded by their names, or created blank again, on the object they have
    // (a new one when they have none). Returns how many still could not be restored.
    int restoreFailedBitmaps();

    // Deletes one bitmap owned here: false when it is not one of ours.
    bool destroyBitmap(gfxBitmap* bitmap);
    void destroyAll();

    // The bitmap whose image name (or blank name) is `name`, or null.
    gfxBitmap* find(const char* name) const;
    std::size_t count() const;
    // In creation order; null for an index out of range or an entry without an object.
    gfxBitmap* at(std::size_t index) const;

protected:
    struct Impl;
    Impl* _impl;
};

// The plug-in's single plain entry point.
typedef gfxSubsystem* (*CreateGfxSubsystemFn)();
