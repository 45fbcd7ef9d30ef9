// The reference host's side of its graphics framework (host/gfxRenderer.h, host/gfxBitmap.h):
// what the host and its tests use beyond what a plug-in may rely on. The boundary's classes carry
// only the members a plug-in uses; what the host keeps besides lives in the derived classes here,
// or, for the renderer and the bitmaps (whose objects the plug-in makes), in side tables that the
// bases' constructors fill and their destructors empty.
#pragma once

#include "../host/gfxBitmap.h"
#include "../host/gfxRenderer.h"

#include <cstddef>
#include <cstdint>

// The preferences object: the section name and the settings file, laid out as the boundary says.
class ENGINE_API gfxHostPreferences : public gfxPreferences {
public:
    static constexpr std::size_t kPathSize = sizeof(gfxSettingsRecord_s::path);
    static constexpr std::size_t kTextSize = sizeof(gfxSettingsRecord_s::text);

    gfxHostPreferences(const char* section, const char* settingsPath);
    ~gfxHostPreferences();
    gfxHostPreferences(const gfxHostPreferences&) = delete;
    gfxHostPreferences& operator=(const gfxHostPreferences&) = delete;

    const char* sectionName() const { return _section; }
    const char* settingsPath() const { return _settings->path; }
    char* settingsText() { return _settings->text; }
    std::size_t settingsTextSize() const { return kTextSize; }
};

// The bookkeeping of the renderer's host-side slots: how many threads are registered now, and
// the last suspend or suspendRenderer state. 0 and false for a renderer the host does not know.
ENGINE_API int gfxHostRegisteredThreads(const gfxRenderer* renderer);
ENGINE_API bool gfxHostSuspended(const gfxRenderer* renderer);

// The size _testImageDimensions last received for the bitmap (0 before the first load).
ENGINE_API int gfxHostTestedWidth(const gfxBitmap* bitmap);
ENGINE_API int gfxHostTestedHeight(const gfxBitmap* bitmap);

// A subsystem in memory category 2 as a plug-in makes it, or null when the memory is refused.
ENGINE_API gfxSubsystem* gfxHostNewSubsystem(gfxRenderer* renderer);
// Destroys a subsystem and, through its slot 0, the renderer it holds, and returns the subsystem's
// storage to memory category 2. Null is ignored.
ENGINE_API void gfxHostDeleteSubsystem(gfxSubsystem* subsystem);

// The display's pixel format as a host learns it through the contract: a bitmap of the renderer's
// locked once (its gfxLockInfo carries the display's depth and channel masks, bit counts and
// shifts), and RGB colours packed into raw pixels of that format, for clearFrame. The format
// changes only with a rebuild (a switch or an outside display change): read it again after one.
struct ENGINE_API gfxHostPixelFormat {
    gfxLockInfo info = {};

    // Reads the format of the renderer's display; false (info left zero) when the renderer gives
    // no bitmap, none can be made or it cannot be locked (no display yet).
    bool read(gfxRenderer& renderer);
    // red, green and blue, each cut to its channel's width and put in its field; bits outside the
    // three masks are 0. 0 before a successful read.
    uint32_t pack(uint8_t red, uint8_t green, uint8_t blue) const;
};

// The host's owner of the bitmaps it had the renderer create. Around every rebuild of the
// display the renderer asks it to reset them (unload, through the boundary's resetBitmaps);
// afterwards the host creates them anew for the new pixel format and reloads them by name
// (recreateBitmaps).
//
// Bitmaps belong to the display they were made for: destroy them (destroyAll or the destructor)
// before the renderer shuts down, and find them again by name after recreateBitmaps, which
// replaces every object.
class ENGINE_API gfxHostBitmapFactory : public gfxBitmapFactory {
public:
    gfxHostBitmapFactory();
    explicit gfxHostBitmapFactory(gfxRenderer* renderer);
    // Deletes every bitmap it owns.
    virtual ~gfxHostBitmapFactory();
    gfxHostBitmapFactory(const gfxHostBitmapFactory&) = delete;
    gfxHostBitmapFactory& operator=(const gfxHostBitmapFactory&) = delete;

    // The host factory behind a gfxBitmapFactory, or null when it is not one of the host's.
    static gfxHostBitmapFactory* of(const gfxBitmapFactory* factory);

    // What the boundary's resetBitmaps does: unloads every bitmap; returns how many were unloaded.
    virtual int resetBitmaps();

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

private:
    struct Impl;
    Impl* _impl;
};
