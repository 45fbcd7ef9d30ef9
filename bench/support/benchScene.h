// The data every blend contender works on: one scene per pixel layout and size, built once and
// shared, so that all contenders blend the same pixels at the same place.
//
// A sprite scene (1x1 up to 256x256) holds one source bitmap and one 1024x768 target; the rectangle lands
// near the centre, one pixel right of it, so that no contender gets a vector-aligned destination for free. A
// frame scene holds several 1920x1080 source/target pairs, more bytes in all than the last-level cache holds,
// and a run cycles through them so that every pass comes from main memory.
//
// The source colours are seeded pseudo-random; no pixel equals a colour that some peer treats as
// transparent (bright pink at every depth). The layer is a soft disc: 0 inside 0.6 of the radius,
// rising to 255 at the radius and beyond, so about a fifth of a square sprite ends with an
// effective alpha of 0, a band is partly transparent, and the centre blends at the constant alpha.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

enum class Layout : uint8_t { Rgb565, Rgb555, Rgb24, Xrgb8888, Count };

struct LayoutInfo {
    const char* name; // as the reports print it
    int bytesPerPixel;
    gfxBlendFormat format;
};
const LayoutInfo& layoutInfo(Layout layout);
// Bits a pixel takes in memory, as a display mode states its depth (16 for 555 too).
int depthOf(Layout layout);
// The kernel layout the plug-in chooses for a display of this layout.
gfxPixelLayout kernelLayout(Layout layout);

// 1x1 serves only the per-call costs; the tables use the others.
enum class SceneSize : uint8_t {
    Sprite1,
    Sprite8,
    Sprite16,
    Sprite32,
    Sprite64,
    Sprite256,
    Frame1080,
    Count
};

struct SizeInfo {
    const char* name;
    int width, height;             // the blended rectangle
    int targetWidth, targetHeight; // what it lands on
    bool cycles;                   // several buffers, cycled, more than the cache holds
};
const SizeInfo& sizeInfo(SceneSize size);

// 64-byte aligned memory that frees itself.
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(size_t bytes);
    uint8_t* data() const { return _mem.get(); }
    size_t size() const { return _bytes; }

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> _mem;
    size_t _bytes = 0;
};

// Rows of pixels with a pitch: pitch is at least width x bytes per pixel, a multiple of 64 bytes,
// plus 64 so that rows do not all fall on the same cache sets.
struct Plane {
    Buffer buffer;
    int width = 0, height = 0, bytesPerPixel = 0;
    int32_t pitch = 0;
    uint8_t* row(int y) const { return buffer.data() + static_cast<size_t>(y) * pitch; }
    uint8_t* at(int x, int y) const { return row(y) + static_cast<size_t>(x) * bytesPerPixel; }
    void allocate(int w, int h, int bpp);
    void allocateTight(int w, int h, int bpp); // pitch = width x bytes per pixel
    void copyFrom(const Plane& other);         // same geometry
};

struct Scene {
    Layout layout;
    SceneSize size;
    LayoutInfo info;
    SizeInfo geometry;
    int x = 0, y = 0; // where the rectangle's top-left source pixel lands
    int frames = 1;
    uint8_t alpha = 180;
    uint8_t tint[3] = {255, 160, 96};

    std::vector<Plane> sources; // geometry.width x height, the layout's pixels
    std::vector<Plane> targets; // geometry.targetWidth x targetHeight
    std::vector<Plane> layers;  // one byte per source pixel, pitch = width (as a bitmap's layer)

    // Forms that the peers take instead of a layer, made on first use (outside any timing):
    // one byte per pixel holding the effective alpha, alpha - L or 0; and the source in 8-bit
    // channels (fields widened by bit replication) with the effective alpha in byte 3.
    const Plane& effectiveAlpha(int frame);
    const Plane& argbSource(int frame);

    // Puts back the targets' first pixels; every contender starts from them, since repeated
    // blending draws a target towards its source.
    void restoreTargets();

    // The blend kernel job for a frame, as the bitmap classes would build it.
    gfxBlendJob job(int frame) const;

    // Largest difference of a colour field (in the field's own steps) between two targets of
    // this scene inside the blended rectangle; bits outside the masks are ignored.
    int maxFieldDifference(const Plane& a, const Plane& b) const;

private:
    friend Scene& sceneFor(Layout, SceneSize);
    uint32_t seed(int frame) const;
    std::vector<Plane> _effective, _argb;
};

// The scene for a layout and size, built on first request; asking for another one frees it.
Scene& sceneFor(Layout layout, SceneSize size);
void releaseScene();

// Size of the last-level cache in bytes (a safe guess when the system does not say).
size_t lastLevelCacheBytes();

} // namespace bench
