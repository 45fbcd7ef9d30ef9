// Stand-ins for a plug-in's renderer and bitmaps, for testing the host's side of the interfaces.
#pragma once

#include "host/Image.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"

#include <cstdio>
#include <string>
#include <vector>

// A bitmap that keeps what it was asked to do, loading the way the plug-in's bitmaps do: names
// remembered, reload from the names into the lent images.
class FakeBitmap : public gfxBitmap {
public:
    // Shared by all instances and not reset here, so a test can see whether the host has deleted
    // the bitmaps it was given.
    static inline int live = 0;
    explicit FakeBitmap(int depth) : depth(depth) { ++live; }
    ~FakeBitmap() override { --live; }

    // Names and size are kept, which is what lets reload() bring the bitmap back.
    void unload() override {
        loaded = false;
        ++unloads;
    }
    // Loads the remembered names into the lent images and hands these to load(). It returns 0 if
    // no name is stored, an image that is needed is missing, or a file fails to load; the attempt
    // is counted in any case.
    int reload(Image* image, Image* alphaImage) override {
        ++reloads;
        if (!_imageName[0] || !image || !image->loadImage(_imageName)) return 0;
        const bool withAlpha = _alphaName[0] != '\0';
        if (withAlpha && (!alphaImage || !alphaImage->loadImage(_alphaName))) return 0;
        // load() prints into _imageName and _alphaName, so passing those buffers directly would
        // make snprintf read and write the same memory, which is undefined. The copies avoid that.
        const std::string name = _imageName, alphaName = _alphaName;
        return load(image, withAlpha ? alphaImage : nullptr, name.c_str(),
                    withAlpha ? alphaName.c_str() : nullptr);
    }
    // Without an image, pixel data or a name it returns 0 and changes nothing. A null alphaName is
    // stored as an empty string, which reload() takes to mean no alpha image.
    int load(Image* image, Image* alphaImage, const char* name, const char* alphaName) override {
        if (!image || !image->_data || !name) return 0;
        std::snprintf(_imageName, sizeof(_imageName), "%s", name);
        std::snprintf(_alphaName, sizeof(_imageName), "%s", alphaName ? alphaName : "");
        // Here -1 stands for a load without an alpha image.
        alphaComplement = alphaImage ? alphaImage->_complement : -1;
        width = image->_width;
        height = image->_height;
        _testImageDimensions(width, height);
        loaded = true;
        return 1;
    }
    // A zero or negative size is refused before any field is changed.
    int create(const char* name, int w, int h) override {
        if (w <= 0 || h <= 0) return 0;
        std::snprintf(_imageName, sizeof(_imageName), "%s", name);
        width = w;
        height = h;
        loaded = true;
        return 1;
    }
    // Keeps the caller's pointer without copying the pixels.
    void setAlphaLayer(uint8_t* layer, int w, int h) {
        _alphaLayer = layer;
        _testImageDimensions(w, h);
    }
    void blit(int, int, int, int, int, int) override {}
    void blitAlpha(int, int, int, int, int, int, uint8_t) override {}
    void blitAlphaLayer(int, int, int, int, int, int, uint8_t) override {}
    void blitTinted(int, int, int, int, int, int, const uint8_t*, uint8_t) override {}
    void blitTintedAlphaLayer(int, int, int, int, int, int, const uint8_t*, uint8_t) override {}
    void emptyOp10(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                   uint32_t) override {}
    void setTarget(gfxBitmap*) override {}
    void emptyOp0() override {}
    void lock(gfxLockInfo*) override {}
    void unlock() override {}
    void getPixel(int, int, uint8_t*) override {}
    void setPixel(int, int, const uint8_t*) override {}

    const int depth;
    bool loaded = false;
    int unloads = 0;
    int reloads = 0;
    int alphaComplement = -1;
    int width = 0;
    int height = 0;
};

class FakeRenderer : public gfxRenderer {
public:
    // The flag pointed to must outlive the renderer, because the destructor writes to it; null
    // turns the notice off.
    explicit FakeRenderer(bool* destroyed = nullptr) : destroyed(destroyed) {}
    ~FakeRenderer() override {
        if (destroyed) *destroyed = true;
    }
    int initialize(gfxPreferences*, HWND) override { return 1; }
    int shutdown() override { return 1; }
    int setFullscreen(HWND, gfxBitmapFactory*) override { return 0; }
    // Records the arguments in call order so that a test can compare what the host passed on.
    bool displayChanged(HWND window, int width, int height, int bitsPerPixel) override {
        displayChanges.push_back({window, width, height, bitsPerPixel});
        return false;
    }
    bool extDisplayChanged(gfxBitmapFactory*) override { return false; }
    void beginFrame() override {}
    void endFrame() override {}
    int renderFrame() override { return 1; }
    // Setting refuse imitates a renderer that cannot make a bitmap. Otherwise the caller gets a
    // new object that the renderer keeps no pointer to, so the caller must delete it. A later
    // change of depth affects new bitmaps only.
    gfxBitmap* createBitmap() override { return refuse ? nullptr : new FakeBitmap(depth); }
    void clearFrame(uint32_t) override {}
    void moveWindow(HWND) override {}
    void drawLine(int, int, int, int, float, const uint8_t*) override {}
    void drawPoint(int, int, float, const uint8_t*) override {}
    void getScreen(uint8_t*) override {}
    bool isHWRenderer() const override { return false; }
    gfxPreferences* preferences() const { return _preferences; }

    struct DisplayChange {
        HWND window;
        int width, height, bitsPerPixel;
    };
    std::vector<DisplayChange> displayChanges;
    bool* destroyed;
    int depth = 16;
    bool refuse = false;
};
