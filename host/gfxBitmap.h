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

// The host's bitmap base. A host gives it a constructor that leaves the alpha layer null, a
// destructor, the slots marked as the host's own and _testImageDimensions; the plug-in fills the
// rest. The three data members are the ones the plug-in writes, in this order and nothing between:
// the host's own bookkeeping is kept apart from the object, so that this is the whole layout.
class ENGINE_API gfxBitmap {
public:
    ENGINE_ENTRY gfxBitmap();
    // slot 0
    ENGINE_ENTRY virtual ~gfxBitmap();

    // Drops the pixels and the alpha layer, keeping the names for reload.
    virtual void unload() = 0;
    // Host's own.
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

    // width x height bytes from memory category 1, or null.
    uint8_t* _alphaLayer;
    // NUL-terminated: the file the pixels came from (or the name given to create), and the file
    // the alpha layer came from (empty when there is none).
    char _imageName[128];
    char _alphaName[128];

protected:
    // Host's own, called once per load with the image's size.
    ENGINE_ENTRY void _testImageDimensions(int width, int height);
};
