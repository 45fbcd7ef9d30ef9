/*
 * Builds one scene at a time on request and keeps it until a different layout or size is asked
 * for. Sources and targets get seeded noise and the layers a computed disc, so a rebuilt scene has
 * the same pixels again. Kernels take the data through job(), which points straight into the
 * planes, while the alpha and ARGB forms are derived from sources and layers on first use and then
 * kept. Since blending overwrites the targets, restoreTargets() has to run between contenders that
 * should start alike.
 */
#include "benchScene.h"

#include "testPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace bench {

namespace {

// Indexed by the value of Layout, so the rows must stay in the enum's order. Masks and widths run
// red, green, blue.
const LayoutInfo kLayouts[] = {
    {"565", 2, {{0xF800, 0x07E0, 0x001F}, {5, 6, 5}}},
    {"555", 2, {{0x7C00, 0x03E0, 0x001F}, {5, 5, 5}}},
    {"24", 3, {{0xFF0000, 0x00FF00, 0x0000FF}, {8, 8, 8}}},
    {"x888", 4, {{0xFF0000, 0x00FF00, 0x0000FF}, {8, 8, 8}}},
};

// Indexed by the value of SceneSize, so the order must match that enum.
const SizeInfo kSizes[] = {
    {"1x1", 1, 1, 1024, 768, false},
    {"8x8", 8, 8, 1024, 768, false},
    {"16x16", 16, 16, 1024, 768, false},
    {"32x32", 32, 32, 1024, 768, false},
    {"64x64", 64, 64, 1024, 768, false},
    {"256x256", 256, 256, 1024, 768, false},
    {"1920x1080", 1920, 1080, 1920, 1080, true},
};

// Colours some peers skip as transparent when drawing sprites.
uint32_t maskColour(Layout layout) {
    switch (layout) {
    case Layout::Rgb565:
        return 0xF81F;
    case Layout::Rgb555:
        return 0x7C1F;
    default:
        return 0xFF00FF;
    }
}

// A state of 0 would stay 0 for good, so it has to start non-zero.
struct XorShift {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

void fillColours(Plane& plane, const LayoutInfo& info, Layout layout, uint32_t seed) {
    // Setting the low bit keeps the state off zero, whatever the seed.
    XorShift rng{seed | 1};
    const uint32_t masks = info.format.mask[0] | info.format.mask[1] | info.format.mask[2];
    const uint32_t transparent = maskColour(layout);
    for (int y = 0; y < plane.height; ++y) {
        uint8_t* p = plane.row(y);
        for (int x = 0; x < plane.width; ++x, p += info.bytesPerPixel) {
            uint32_t v = rng.next() & masks;
            // Bit 0 belongs to blue in each layout, so the flip stays inside the masks and shifts
            // blue by one step: 0xF81F becomes 0xF81E.
            if (v == transparent) v ^= 1;
            storePixel(p, info.bytesPerPixel, v);
        }
    }
}

// A soft disc repeated every `period` pixels (see the header).
void fillLayer(Plane& layer) {
    // Large planes repeat a 256-pixel disc, small ones hold a single disc as wide as their shorter
    // side. At 1x1 the one pixel sits exactly on the centre and gets 0.
    const int period = std::min({layer.width, layer.height, 256});
    const double radius = period / 2.0;
    for (int y = 0; y < layer.height; ++y) {
        uint8_t* p = layer.row(y);
        for (int x = 0; x < layer.width; ++x) {
            // The half puts the sample at the pixel's centre, which keeps the disc symmetric. In
            // an 8x8 layer, pixel (0, 3) has dx -3.5 and dy -0.5, so r is about 0.884, t about
            // 0.71 and the layer value 181.
            const double dx = (x % period) + 0.5 - radius, dy = (y % period) + 0.5 - radius;
            const double r = std::sqrt(dx * dx + dy * dy) / radius;
            const double t = std::clamp((r - 0.6) / 0.4, 0.0, 1.0);
            p[x] = static_cast<uint8_t>(std::lround(255.0 * t));
        }
    }
}

// Gives the shift that brings a masked field down to bit 0: 5 for 0x07E0. The test on m ends the
// loop for an empty mask, which yields 0.
int lowestBit(uint32_t m) {
    int s = 0;
    while (m && !(m & 1u)) {
        m >>= 1;
        ++s;
    }
    return s;
}

// A 5-bit 16 becomes 128 | 4 = 132, and an 8-bit field comes back unchanged. A single repeat fills
// the gap only for fields of four bits or more.
uint32_t widen(uint32_t field, int bits) {
    // Bit replication: the top bits of the field repeat below it, so 0 -> 0 and max -> 255.
    uint32_t v = field << (8 - bits);
    return v | (v >> bits);
}

} // namespace

const LayoutInfo& layoutInfo(Layout layout) {
    return kLayouts[static_cast<int>(layout)];
}
int depthOf(Layout layout) {
    return 8 * layoutInfo(layout).bytesPerPixel;
}
// 565 and 555 both have depth 16, so the masks must go along to tell them apart.
gfxPixelLayout kernelLayout(Layout layout) {
    return gfxLayoutFor(depthOf(layout), layoutInfo(layout).format);
}
const SizeInfo& sizeInfo(SceneSize size) {
    return kSizes[static_cast<int>(size)];
}

Buffer::Buffer(size_t bytes) : _bytes(bytes) {
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up. An
    // empty request still gets 64 bytes, while size() keeps reporting the bytes asked for.
    const size_t rounded = (bytes + 63) / 64 * 64;
    _mem.reset(static_cast<uint8_t*>(std::aligned_alloc(64, rounded == 0 ? 64 : rounded)));
    std::memset(_mem.get(), 0, rounded == 0 ? 64 : rounded);
}

void Buffer::Free::operator()(uint8_t* p) const {
    std::free(p);
}

void Plane::allocate(int w, int h, int bpp) {
    width = w;
    height = h;
    bytesPerPixel = bpp;
    // Eight pixels of 2 bytes take 16 bytes, rounded to 64, so the pitch is 128. Row starts stay
    // 64-byte aligned.
    pitch = (w * bpp + 63) / 64 * 64 + 64;
    buffer = Buffer(static_cast<size_t>(pitch) * h);
}

void Plane::allocateTight(int w, int h, int bpp) {
    width = w;
    height = h;
    bytesPerPixel = bpp;
    pitch = w * bpp;
    buffer = Buffer(static_cast<size_t>(pitch) * h);
}

// Goes row by row because the two pitches may differ; padding is left alone. This plane must
// already be allocated, as its own width and height set the amount copied.
void Plane::copyFrom(const Plane& other) {
    for (int y = 0; y < height; ++y)
        std::memcpy(row(y), other.row(y), static_cast<size_t>(width) * bytesPerPixel);
}

// The first call builds the planes for all frames with the alpha of that moment, so a later change
// of alpha does not reach them. With alpha 180, a layer value of 100 gives 80 and one of 181 gives
// 0.
const Plane& Scene::effectiveAlpha(int frame) {
    if (_effective.empty()) {
        _effective.resize(frames);
        for (int f = 0; f < frames; ++f) {
            Plane& e = _effective[f];
            e.allocate(geometry.width, geometry.height, 1);
            for (int y = 0; y < e.height; ++y) {
                const uint8_t* l = layers[f].row(y);
                uint8_t* p = e.row(y);
                for (int x = 0; x < e.width; ++x)
                    p[x] = alpha >= l[x] ? static_cast<uint8_t>(alpha - l[x]) : 0;
            }
        }
    }
    return _effective[frame];
}

const Plane& Scene::argbSource(int frame) {
    if (_argb.empty()) {
        _argb.resize(frames);
        for (int f = 0; f < frames; ++f) {
            const Plane& e = effectiveAlpha(f);
            Plane& a = _argb[f];
            a.allocate(geometry.width, geometry.height, 4);
            for (int y = 0; y < a.height; ++y) {
                const uint8_t* s = sources[f].row(y);
                // Rows from allocate() start on 64-byte boundaries, so they can be written as
                // 32-bit words.
                uint32_t* p = reinterpret_cast<uint32_t*>(a.row(y));
                for (int x = 0; x < a.width; ++x, s += info.bytesPerPixel) {
                    const uint32_t v = loadPixel(s, info.bytesPerPixel);
                    uint32_t argb = static_cast<uint32_t>(e.row(y)[x]) << 24;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t m = info.format.mask[c];
                        // Red goes to bit 16, green to 8 and blue to 0. The 565 pixel 0x8410 has
                        // fields 16, 32, 16, which widen to 0x84, 0x82, 0x84; with effective alpha
                        // 80 the word is 0x50848284. Colours are not premultiplied.
                        argb |= widen((v & m) >> lowestBit(m), info.format.bits[c]) << (16 - 8 * c);
                    }
                    p[x] = argb;
                }
            }
        }
    }
    return _argb[frame];
}

// Unsigned arithmetic, so large products simply wrap. Sources use this value and targets its
// complement, which gives the two different noise.
uint32_t Scene::seed(int frame) const {
    return 0x9E3779B9u * (1 + frame) + 977u * static_cast<uint32_t>(layout);
}

void Scene::restoreTargets() {
    for (int f = 0; f < frames; ++f)
        fillColours(targets[f], info, layout, ~seed(f));
}

// Only the destination is offset by x and y; source and layer start at their first row. The layer
// is filled in whatever the operation. The job borrows the scene's memory and must not outlive it.
gfxBlendJob Scene::job(int frame) const {
    gfxBlendJob j{};
    j.src = sources[frame].row(0);
    j.srcPitch = sources[frame].pitch;
    j.dst = targets[frame].at(x, y);
    j.dstPitch = targets[frame].pitch;
    j.layer = layers[frame].row(0);
    j.layerPitch = layers[frame].pitch;
    j.columns = geometry.width;
    j.rows = geometry.height;
    j.alpha = alpha;
    std::memcpy(j.tint, tint, 3);
    j.format = info.format;
    return j;
}

int Scene::maxFieldDifference(const Plane& a, const Plane& b) const {
    int worst = 0;
    for (int row = 0; row < geometry.height; ++row) {
        const uint8_t* p = a.at(x, y + row);
        const uint8_t* q = b.at(x, y + row);
        for (int col = 0; col < geometry.width; ++col, p += info.bytesPerPixel, q += info.bytesPerPixel) {
            const uint32_t u = loadPixel(p, info.bytesPerPixel), v = loadPixel(q, info.bytesPerPixel);
            for (int c = 0; c < 3; ++c) {
                const uint32_t m = info.format.mask[c];
                const int s = lowestBit(m);
                // Shifting down first keeps both values small enough for a signed difference and
                // counts in field steps: red 0xF800 against 0xF000 is 31 against 30, so 1.
                const int d = std::abs(static_cast<int>((u & m) >> s) - static_cast<int>((v & m) >> s));
                worst = std::max(worst, d);
            }
        }
    }
    return worst;
}

size_t lastLevelCacheBytes() {
    // The kernel's cache description is per core complex, which is what one thread can use;
    // the C library may instead sum the caches of the whole package.
    size_t best = 0;
    for (int index = 0; index < 8; ++index) {
        std::ifstream in("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/size");
        std::string text;
        // The first index that cannot be read ends the search. A successful read leaves text
        // non-empty, which back() below relies on.
        if (!(in >> text)) break;
        // Parsing stops at the unit letter, so "32768K" gives 32768, then shifted by 10 to 32 MiB.
        size_t value = std::strtoull(text.c_str(), nullptr, 10);
        if (text.back() == 'K')
            value <<= 10;
        else if (text.back() == 'M')
            value <<= 20;
        best = std::max(best, value);
    }
    if (best == 0) {
        const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
        best = reported > 0 ? static_cast<size_t>(reported) : static_cast<size_t>(32) << 20;
    }
    return best;
}

namespace {
// Sole owner of the scene: references from sceneFor() dangle once it is released or replaced.
std::unique_ptr<Scene> current;
}

void releaseScene() {
    current.reset();
}

Scene& sceneFor(Layout layout, SceneSize size) {
    // A repeated request returns the scene as it stands, including whatever has been blended into
    // its targets.
    if (current && current->layout == layout && current->size == size) return *current;
    // The old scene goes before the new one is built, so that two sets of frame buffers are never
    // held together.
    current.reset();
    auto scene = std::make_unique<Scene>();
    scene->layout = layout;
    scene->size = size;
    scene->info = layoutInfo(layout);
    scene->geometry = sizeInfo(size);
    const SizeInfo& g = scene->geometry;
    const int bpp = scene->info.bytesPerPixel;
    if (g.cycles) {
        // Four times the cache, so that no pair is still cached when its turn comes again.
        const size_t pairBytes = static_cast<size_t>(g.width) * g.height * bpp +
                                 static_cast<size_t>(g.targetWidth) * g.targetHeight * bpp;
        // Rounded up, and at least 3. For x888 a pair takes 16,588,800 bytes, so a 32 MiB cache
        // leads to 9 frames.
        scene->frames =
            static_cast<int>(std::max<size_t>(3, (4 * lastLevelCacheBytes() + pairBytes - 1) / pairBytes));
    } else {
        // A 256x256 sprite lands at (385, 256). Frame scenes keep (0, 0), since their rectangle
        // covers the whole target.
        scene->x = (g.targetWidth - g.width) / 2 + 1;
        scene->y = (g.targetHeight - g.height) / 2;
    }
    scene->sources.resize(scene->frames);
    scene->targets.resize(scene->frames);
    scene->layers.resize(scene->frames);
    for (int f = 0; f < scene->frames; ++f) {
        scene->sources[f].allocate(g.width, g.height, bpp);
        fillColours(scene->sources[f], scene->info, layout, scene->seed(f));
        scene->targets[f].allocate(g.targetWidth, g.targetHeight, bpp);
        scene->layers[f].allocateTight(g.width, g.height, 1);
        fillLayer(scene->layers[f]);
    }
    // Targets get their first pixels by the same call that later resets them, so both states are
    // identical.
    scene->restoreTargets();
    current = std::move(scene);
    return *current;
}

} // namespace bench
