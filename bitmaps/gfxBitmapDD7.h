// gfxBitmapDD7: a bitmap whose pixels live in an off-screen system-memory surface in the display's
// pixel format, with an optional alpha layer of one byte per pixel. It loads, creates, attaches
// layers, chooses its target, copies itself opaquely and exposes its locked memory; the four blend
// slots and the pixel access belong to the per-format classes, which bind them to kernels.
//
// Invariants:
//  - _surface owns one reference; _width and _height are the sizes it was created with, and
//    _surfaceBitsPerPixel the depth of its memory (as its last lock described it; until then the
//    analysed depth at its creation);
//  - the alpha layer, when present, is _width x _height bytes and belongs to the current surface:
//    whatever replaces or drops the surface drops the layer too;
//  - a target chosen as the back buffer follows the device's back buffer (it is re-read whenever
//    _backbufferGeneration moved), so it never names a released surface; a target chosen as another
//    bitmap's surface holds its own reference on that surface until the target changes or this
//    bitmap is unloaded or destroyed, so it cannot be freed underneath;
//  - _lockedBits is non-null only while _surface is locked by lock().
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"
#include "device/gfxDirectDraw7.h"
#include "host/gfxBitmap.h"

#include <cstddef>
#include <cstdint>

// A request's rectangles after destination clipping; right and bottom edges are exclusive and both
// rectangles have the same size.
struct gfxClippedRects {
    RECT source;
    RECT destination;
    // Whether nothing is left to draw: an empty request (width or height below 1) or a target
    // without pixels.
    bool empty() const {
        return destination.right <= destination.left || destination.bottom <= destination.top;
    }
};

// Destination clipping, shared by the opaque copy and every blend. The request (x, y: position on
// the target; srcX, srcY: top-left of the source rectangle; width, height) is clipped against the
// target only, never against the bitmap. False when the rectangle misses the target (x + width <= 0,
// y + height <= 0, x >= target width, y >= target height, tested in this order). A request that
// passes may still be empty (see gfxClippedRects::empty): the opaque copy hands it to DirectDraw,
// which refuses it, and the blends draw nothing. Computed without overflow for any arguments;
// source coordinates beyond the 32-bit range are saturated, which keeps them outside every surface,
// so the surface's own checks still refuse them.
bool gfxClipToTarget(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                     int32_t targetWidth, int32_t targetHeight, gfxClippedRects* rects);

class gfxBitmapDD7 : public gfxBitmap, public gfxDirectDraw7 {
public:
    gfxBitmapDD7();
    ~gfxBitmapDD7() override;
    gfxBitmapDD7(const gfxBitmapDD7&) = delete;
    gfxBitmapDD7& operator=(const gfxBitmapDD7&) = delete;
    // Storage in memory category 2; a refused request makes the new-expression yield null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    void unload() override;
    int reload(Image* image, Image* alphaImage) override;
    int load(Image* image, Image* alphaImage, const char* name, const char* alphaName) override;
    void blit(int x, int y, int srcX, int srcY, int width, int height) override;
    void emptyOp10(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                   uint32_t) override;
    int create(const char* name, int width, int height) override;
    void setTarget(gfxBitmap* other) override;
    void emptyOp0() override;
    void lock(gfxLockInfo* info) override;
    void unlock() override;

    // Replaces the alpha layer by one built from a gray image of the surface's size (complemented
    // when the image asks for it); on any refusal the bitmap is left without a layer.
    void attachAlpha(Image* alphaImage);

protected:
    // Why attachAlpha left the bitmap without a layer, if it did. A refusal that the same images
    // would meet again (the sizes differ, the image holds no pixels) is permanent; one that a later
    // attempt may get past (the layer's memory, the surface's description) is transient.
    enum class _alphaOutcome { Attached, Permanent, Transient };
    _alphaOutcome _attachAlphaLayer(Image* alphaImage);

    // One blend request as the blend slots receive it.
    struct _blendRequest {
        int32_t x;
        int32_t y;
        int32_t srcX;
        int32_t srcY;
        int32_t width;
        int32_t height;
        const uint8_t* tint; // red, green, blue; tinted operations only
        uint8_t alpha;
    };

    // The two-surface lock of every blend: clips, locks the own surface at the source rectangle and
    // the target at the destination rectangle, hands both to `kernel`, and unlocks target then own
    // surface. A failed lock is reported with the image name (a failed target lock unlocks the own
    // surface first). Draws nothing, locks nothing and reads nothing when the request is clipped
    // away or empty, the bitmap has no surface or no target, a layer operation has no layer, a
    // tinted one no tint, or either surface is not of `bitsPerPixel` (a bitmap that outlived a
    // change of depth).
    void _blend(gfxBlendOp op, gfxBlendKernel kernel, int32_t bitsPerPixel, const _blendRequest& request);
    // The kernel the table holds for the operation on the display's current layout at that depth.
    static gfxBlendKernel _tableKernel(gfxBlendOp op, int32_t bitsPerPixel);
    // The display's analysed masks and their widths, as the kernels and the layout lookup read them.
    static gfxBlendFormat _blendFormat();

    // The pixel at column x, row y of the locked surface, or null when the bitmap is not locked, the
    // position lies outside 0 <= x < width, 0 <= y < height, or the surface is not of
    // `bitsPerPixel`.
    uint8_t* _pixelAddress(int x, int y, int32_t bitsPerPixel) const;
    // Pixel access of the byte formats (24 and 32 bits): blue in byte 0, green in 1, red in 2; a
    // write leaves every other byte alone.
    void _getBytePixel(int x, int y, uint8_t* rgb, int32_t bitsPerPixel) const;
    void _setBytePixel(int x, int y, const uint8_t* rgb, int32_t bitsPerPixel);

    IDirectDrawSurface7* _surface;
    int32_t _width;
    int32_t _height;
    IDirectDrawSurface7* _target;
    int32_t _targetWidth;
    int32_t _targetHeight;
    int32_t _lockedPitch;
    uint8_t* _lockedBits;

private:
    // Puts a freshly created surface in place of the current one, dropping the old surface (unlocked
    // first when lock() held it) and its alpha layer.
    void _replaceSurface(IDirectDrawSurface7* fresh, int32_t width, int32_t height);
    void _releaseSurfaceAndLayer();
    // The current target surface, re-read from the device when it follows a back buffer that has
    // been replaced or released since; null when there is none.
    IDirectDrawSurface7* _currentTarget();
    void _readTargetDescription();
    void _dropTarget();

    // The plug-in's own bitmap behind `bitmap`, or null for any other. Found among the live
    // bitmaps rather than by the type's run-time information, which the plug-in is built without
    // where the platform's compiler ABI gives it no runtime for it; a host's own bitmap is never
    // read.
    static gfxBitmapDD7* _ownBitmap(gfxBitmap* bitmap);
    // The zeroed description every lock of the per-call paths starts from, made once: copying it is
    // a few vector moves, where zeroing one anew is a string store that costs a blend of a few
    // pixels about as much as its kernel.
    static const DDSURFACEDESC2& _lockDesc();

    int32_t _surfaceBitsPerPixel;
    int32_t _targetBitsPerPixel;
    uint32_t _targetGeneration;
    bool _targetIsBackbuffer;
    bool _targetDescribed; // the last GetSurfaceDesc of the target succeeded
    // Every live bitmap of the plug-in, newest first.
    static gfxBitmapDD7* _liveBitmaps;
    gfxBitmapDD7* _previousLive;
    gfxBitmapDD7* _nextLive;
};
