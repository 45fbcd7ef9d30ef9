// The bitmap interface a plug-in fills: the host draws only through these slots, in this order.
#pragma once

#include "gfxExport.h"

#include <cstddef>
#include <cstdint>

class Image;

// What lock reports: the top-left pixel, the row pitch and the pixel format.
struct gfxLockInfo {
    void* bits;
    int32_t pitch;
    int32_t bitsPerPixel;
    uint32_t redMask;
    uint32_t grnMask;
    uint32_t bluMask;
    int32_t redBits;
    int32_t grnBits;
    int32_t bluBits;
    int32_t redShift;
    int32_t grnShift;
    int32_t bluShift;
};

class ENGINE_API gfxBitmap {
public:
    static constexpr std::size_t kNameSize = 128;

    ENGINE_ENTRY gfxBitmap();
    // slot 0
    ENGINE_ENTRY virtual ~gfxBitmap();
    gfxBitmap(const gfxBitmap&) = delete;
    gfxBitmap& operator=(const gfxBitmap&) = delete;

    // Drops the pixels and the alpha layer, keeping the names for reload.
    virtual void unload() = 0;
    // Host's own: copies the other bitmap's names.
    ENGINE_ENTRY virtual void clone(gfxBitmap* other);
    // Loads again from the remembered names into the lent images: 1 or 0.
    virtual int reload(Image* image, Image* alphaImage) = 0;
    // Takes the image's pixels (and an alpha layer when alphaImage is given): 1 or 0.
    virtual int load(Image* image, Image* alphaImage, const char* name, const char* alphaName) = 0;
    // Host's own alpha test.
    ENGINE_ENTRY virtual void setupAlphaTest();
    ENGINE_ENTRY virtual bool alphaTest(int x, int y, int px, int py, int width, int height);
    // Opaque copy of (srcX, srcY, width, height) to (x, y) on the target, clipped to the target.
    virtual void blit(int x, int y, int srcX, int srcY, int width, int height) = 0;
    // Blends with one constant alpha.
    virtual void blitAlpha(int x, int y, int srcX, int srcY, int width, int height, uint8_t alpha) = 0;
    // Blends with the constant alpha lowered by the alpha layer.
    virtual void blitAlphaLayer(int x, int y, int srcX, int srcY, int width, int height, uint8_t alpha) = 0;
    // Tints (red, green, blue) and blends with one constant alpha.
    virtual void blitTinted(int x, int y, int srcX, int srcY, int width, int height, const uint8_t* tint,
                            uint8_t alpha) = 0;
    // Tints and blends with the constant alpha lowered by the alpha layer.
    virtual void blitTintedAlphaLayer(int x, int y, int srcX, int srcY, int width, int height,
                                      const uint8_t* tint, uint8_t alpha) = 0;
    virtual void emptyOp10(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t, uint32_t) = 0;
    // A blank bitmap of the given size: 1 or 0.
    virtual int create(const char* name, int width, int height) = 0;
    // Draw onto another bitmap, or onto the back buffer when null.
    virtual void setTarget(gfxBitmap* other) = 0;
    virtual void emptyOp0() = 0;
    // Locks the pixels for direct access, filling info when given.
    virtual void lock(gfxLockInfo* info) = 0;
    virtual void unlock() = 0;
    // One pixel of a locked bitmap as red, green, blue.
    virtual void getPixel(int x, int y, uint8_t* rgb) = 0;
    virtual void setPixel(int x, int y, const uint8_t* rgb) = 0;

    // Host side: read access to the members the plug-in writes, and the last tested size.
    const char* imageName() const { return _imageName; }
    const char* alphaName() const { return _alphaName; }
    const uint8_t* alphaLayer() const { return _alphaLayer; }
    int testedWidth() const { return _testedWidth; }
    int testedHeight() const { return _testedHeight; }

protected:
    // Host's own hook, called once per load with the image's size.
    ENGINE_ENTRY void _testImageDimensions(int width, int height);

    uint8_t* _alphaLayer; // width x height bytes from memory category 1, or null
    // Host members between the plug-in's.
    int32_t _testedWidth;
    int32_t _testedHeight;
    bool _alphaTestReady;
    char _imageName[kNameSize];
    char _alphaName[kNameSize];
};
