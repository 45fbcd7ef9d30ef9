// The host's part of the bitmap interface: construction and its own slots.
#include "host/gfxBitmap.h"

#include <cstring>

gfxBitmap::gfxBitmap()
    : _alphaLayer(nullptr), _testedWidth(0), _testedHeight(0),
      _alphaTestReady(false), _imageName{}, _alphaName{} {}

gfxBitmap::~gfxBitmap() = default;

void gfxBitmap::clone(gfxBitmap* other) {
    if (!other || other == this) return;
    std::memcpy(_imageName, other->_imageName, kNameSize);
    std::memcpy(_alphaName, other->_alphaName, kNameSize);
    _imageName[kNameSize - 1] = '\0';
    _alphaName[kNameSize - 1] = '\0';
}

void gfxBitmap::setupAlphaTest() {
    _alphaTestReady = _alphaLayer && _testedWidth > 0 && _testedHeight > 0;
}

// A hit test of the point (px, py) against the bitmap drawn at (x, y) with the given size: inside
// the rectangle and, once setupAlphaTest found an alpha layer, over a pixel that is more opaque
// than transparent (the layer holds how much a pixel lowers the alpha, so below 128).
bool gfxBitmap::alphaTest(int x, int y, int px, int py, int width, int height) {
    const int64_t u = int64_t(px) - x;
    const int64_t v = int64_t(py) - y;
    if (u < 0 || v < 0 || u >= width || v >= height) return false;
    if (!_alphaTestReady || !_alphaLayer) return true;
    if (u >= _testedWidth || v >= _testedHeight) return false;
    return _alphaLayer[v * _testedWidth + u] < 128;
}

void gfxBitmap::_testImageDimensions(int width, int height) {
    _testedWidth = width;
    _testedHeight = height;
}
