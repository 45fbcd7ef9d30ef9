// The host's part of the bitmap interface: construction and its own slots. What the host keeps
// about a bitmap beside the boundary's members (the size of the last load, the alpha test's
// state) is a record of its own, made by the constructor and dropped by the destructor.
#include "engine/gfxHostFramework.h"

#include "engine/gfxHostRegistry.h"

#include <cstring>
#include <new>

namespace {

struct BitmapState {
    int32_t testedWidth = 0;
    int32_t testedHeight = 0;
    bool alphaTestReady = false;
};

GFX_HOST_REGISTRY(bitmaps)

BitmapState* stateOf(const gfxBitmap* bitmap) {
    return static_cast<BitmapState*>(bitmaps().find(bitmap));
}

} // namespace

// Without memory for the record the bitmap still works; the alpha test then covers the
// rectangle only, and no tested size is kept.
gfxBitmap::gfxBitmap() : _alphaLayer(nullptr), _imageName{}, _alphaName{} {
    if (auto* state = new (std::nothrow) BitmapState()) bitmaps().add(this, state);
}

gfxBitmap::~gfxBitmap() {
    delete static_cast<BitmapState*>(bitmaps().remove(this));
}

void gfxBitmap::clone(gfxBitmap* other) {
    if (!other || other == this) return;
    std::memcpy(_imageName, other->_imageName, sizeof(_imageName));
    std::memcpy(_alphaName, other->_alphaName, sizeof(_imageName));
    _imageName[sizeof(_imageName) - 1] = '\0';
    _alphaName[sizeof(_imageName) - 1] = '\0';
}

void gfxBitmap::setupAlphaTest() {
    BitmapState* state = stateOf(this);
    if (state) state->alphaTestReady = _alphaLayer && state->testedWidth > 0 && state->testedHeight > 0;
}

// A hit test of the point (px, py) against the bitmap drawn at (x, y) with the given size: inside
// the rectangle and, once setupAlphaTest found an alpha layer, over a pixel that is more opaque
// than transparent (the layer holds how much a pixel lowers the alpha, so below 128).
bool gfxBitmap::alphaTest(int x, int y, int px, int py, int width, int height) {
    const int64_t u = static_cast<int64_t>(px) - x;
    const int64_t v = static_cast<int64_t>(py) - y;
    if (u < 0 || v < 0 || u >= width || v >= height) return false;
    const BitmapState* state = stateOf(this);
    if (!state || !state->alphaTestReady || !_alphaLayer) return true;
    if (u >= state->testedWidth || v >= state->testedHeight) return false;
    return _alphaLayer[v * state->testedWidth + u] < 128;
}

void gfxBitmap::_testImageDimensions(int width, int height) {
    if (BitmapState* state = stateOf(this)) {
        state->testedWidth = width;
        state->testedHeight = height;
    }
}

int gfxHostTestedWidth(const gfxBitmap* bitmap) {
    const BitmapState* state = stateOf(bitmap);
    return state ? state->testedWidth : 0;
}

int gfxHostTestedHeight(const gfxBitmap* bitmap) {
    const BitmapState* state = stateOf(bitmap);
    return state ? state->testedHeight : 0;
}
