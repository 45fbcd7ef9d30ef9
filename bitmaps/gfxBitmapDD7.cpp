#include "bitmaps/gfxBitmapDD7.h"

#include "device/gfxMemory.h"
#include "host/Image.h"
#include "host/qoLogger.h"

#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kNameSize = sizeof(gfxBitmap::_imageName);

// The bounded copy of a name into one of the 128-character buffers: at most 127 characters kept,
// the rest of the buffer NUL. The name may be the buffer itself or lie inside it.
void copyName(char* buffer, const char* name) {
    const void* end = name ? std::memchr(name, '\0', kNameSize - 1) : nullptr;
    const std::size_t length = !name ? 0 : end ? static_cast<const char*>(end) - name : kNameSize - 1;
    if (length) std::memmove(buffer, name, length);
    std::memset(buffer + length, 0, kNameSize - length);
}

LONG saturate(int64_t value) {
    if (value < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(value);
}

// The depth of the memory a lock handed out, as the lock describes it; `assumed` when the
// description carries no pixel format. A surface takes the display's format when it is made, and
// the display may have left the analysed format (a rebuild that failed part-way, an outside change
// not followed yet): only the lock tells what the memory really holds.
int32_t lockedDepth(const DDSURFACEDESC2& desc, int32_t assumed) {
    return (desc.dwFlags & DDSD_PIXELFORMAT) ? static_cast<int32_t>(desc.ddpfPixelFormat.dwRGBBitCount)
                                             : assumed;
}

} // namespace

bool gfxClipToTarget(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                     int32_t targetWidth, int32_t targetHeight, gfxClippedRects* rects) {
    // 64-bit throughout: every sum of two 32-bit arguments is exact.
    const int64_t left = x, top = y, w = width, h = height, tw = targetWidth, th = targetHeight;
    if (left + w <= 0 || top + h <= 0 || left >= tw || top >= th) return false;

    const int64_t srcLeft = left < 0 ? srcX - left : srcX;
    const int64_t dstLeft = left < 0 ? 0 : left;
    const int64_t srcRight = left + w > tw ? srcX + (tw - left) : srcX + w;
    const int64_t dstRight = left + w > tw ? tw : left + w;
    const int64_t srcTop = top < 0 ? srcY - top : srcY;
    const int64_t dstTop = top < 0 ? 0 : top;
    const int64_t srcBottom = top + h > th ? srcY + (th - top) : srcY + h;
    const int64_t dstBottom = top + h > th ? th : top + h;

    rects->source = {saturate(srcLeft), saturate(srcTop), saturate(srcRight), saturate(srcBottom)};
    rects->destination = {static_cast<LONG>(dstLeft), static_cast<LONG>(dstTop), static_cast<LONG>(dstRight),
                          static_cast<LONG>(dstBottom)};
    return true;
}

gfxBitmapDD7::gfxBitmapDD7()
    : gfxBitmap(), gfxDirectDraw7(), _surface(nullptr), _width(0), _height(0), _target(nullptr),
      _targetWidth(0), _targetHeight(0), _lockedPitch(0), _lockedBits(nullptr), _surfaceBitsPerPixel(0),
      _targetBitsPerPixel(0), _targetGeneration(0), _targetIsBackbuffer(false), _targetDescribed(false),
      _previousLive(nullptr), _nextLive(_liveBitmaps) {
    if (_liveBitmaps) _liveBitmaps->_previousLive = this;
    _liveBitmaps = this;
}

gfxBitmapDD7::~gfxBitmapDD7() {
    gfxBitmapDD7::unload();
    _dropTarget();
    (_previousLive ? _previousLive->_nextLive : _liveBitmaps) = _nextLive;
    if (_nextLive) _nextLive->_previousLive = _previousLive;
}

gfxBitmapDD7* gfxBitmapDD7::_liveBitmaps = nullptr;

gfxBitmapDD7* gfxBitmapDD7::_ownBitmap(gfxBitmap* bitmap) {
    for (gfxBitmapDD7* live = _liveBitmaps; live; live = live->_nextLive)
        if (static_cast<gfxBitmap*>(live) == bitmap) return live;
    return nullptr;
}

void* gfxBitmapDD7::operator new(std::size_t size) noexcept {
    return gfxAllocate(gfxMemoryCategory::Subsystem, size);
}

void gfxBitmapDD7::operator delete(void* block) noexcept {
    gfxFree(gfxMemoryCategory::Subsystem, block);
}

void gfxBitmapDD7::unload() {
    _releaseSurfaceAndLayer();
    // Without a surface of its own the bitmap draws nothing, so a reference held on another
    // bitmap's surface would only keep that surface alive past its owner's unload, and past the
    // device's teardown. A back-buffer target holds no reference and stays.
    if (!_targetIsBackbuffer) _dropTarget();
}

void gfxBitmapDD7::_releaseSurfaceAndLayer() {
    if (_surface) {
        // Another bitmap may still target this surface through its own reference: it must not stay
        // locked for it.
        if (_lockedBits) _unlockSurface(_surface, _imageName);
        _surface->Release();
        _surface = nullptr;
    }
    _lockedBits = nullptr;
    if (_alphaLayer) {
        gfxFree(gfxMemoryCategory::AlphaLayers, _alphaLayer);
        _alphaLayer = nullptr;
    }
}

void gfxBitmapDD7::_replaceSurface(IDirectDrawSurface7* fresh, int32_t width, int32_t height) {
    _releaseSurfaceAndLayer();
    _surface = fresh;
    _width = width;
    _height = height;
    _surfaceBitsPerPixel = _bitsPerPixel;
}

int gfxBitmapDD7::load(Image* image, Image* alphaImage, const char* name, const char* alphaName) {
    copyName(_imageName, name);
    copyName(_alphaName, alphaName);
    if (!image) return 0;

    // Made before the old surface goes, so that a failure leaves the bitmap as it was.
    IDirectDrawSurface7* fresh = s_createSurface(image->_width, image->_height, true);
    if (!fresh) return 0;
    _replaceSurface(fresh, image->_width, image->_height);
    _testImageDimensions(_width, _height);

    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    HRESULT result = _surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr);
    if (result != DD_OK) {
        _reportError(result, "load::Lock()");
        return 0;
    }
    image->convertToD3DByteOrdering();
    const uint32_t pitch = static_cast<uint32_t>(desc.lPitch);
    // The copies write the analysed format; a surface in another one stays as it was made.
    _surfaceBitsPerPixel = lockedDepth(desc, _surfaceBitsPerPixel);
    switch (_surfaceBitsPerPixel == _bitsPerPixel ? _bitsPerPixel : 0) {
    case 16:
        image->copyTo16Bit(desc.lpSurface, pitch, static_cast<uint16_t>(_redBitMask),
                           static_cast<uint16_t>(_grnBitMask), static_cast<uint16_t>(_bluBitMask));
        break;
    case 24:
        image->copyTo24Bit(desc.lpSurface, pitch);
        break;
    case 32:
        image->copyTo32Bit(desc.lpSurface, pitch);
        break;
    default:
        break;
    }
    if (_unlockSurface(_surface, "load::Unlock()") != DD_OK) return 0;

    setTarget(nullptr);
    // The bitmap holds the image's pixels, and a refused layer does not change that: the answer is 1
    // when loading again could not give it its layer (the sizes differ), so that a host reloading
    // failed bitmaps does not load this one at every frame for ever. A layer refused for a passing
    // reason (its memory) answers 0: then loading again is what gives the bitmap its layer.
    if (alphaImage && _attachAlphaLayer(alphaImage) == _alphaOutcome::Transient) return 0;
    return 1;
}

int gfxBitmapDD7::reload(Image* image, Image* alphaImage) {
    const bool hasAlpha = _alphaName[0] != '\0';
    if (!image || (hasAlpha && !alphaImage)) return 0;
    if (!image->loadImage(_imageName)) return 0;
    if (hasAlpha && !alphaImage->loadImage(_alphaName)) return 0;
    return load(image, hasAlpha ? alphaImage : nullptr, _imageName, _alphaName);
}

int gfxBitmapDD7::create(const char* name, int width, int height) {
    copyName(_imageName, name);
    IDirectDrawSurface7* fresh = s_createSurface(width, height, true);
    if (!fresh) return 0;
    _replaceSurface(fresh, width, height);
    setTarget(nullptr);
    return 1;
}

void gfxBitmapDD7::attachAlpha(Image* alphaImage) {
    _attachAlphaLayer(alphaImage);
}

gfxBitmapDD7::_alphaOutcome gfxBitmapDD7::_attachAlphaLayer(Image* alphaImage) {
    if (_alphaLayer) {
        gfxFree(gfxMemoryCategory::AlphaLayers, _alphaLayer);
        _alphaLayer = nullptr;
    }
    if (!_surface) {
        qoLogger::log(2, "Attempt to attach alpha layer to non-existent surface.\f ");
        return _alphaOutcome::Permanent;
    }
    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    const HRESULT result = _surface->GetSurfaceDesc(&desc);
    if (result != DD_OK) {
        _reportError(result, "attachAlpha()");
        return _alphaOutcome::Transient;
    }
    if (!alphaImage || desc.dwHeight != alphaImage->_height || desc.dwWidth != alphaImage->_width) {
        qoLogger::log(2, "Attempt to attach alpha layer with inconsistent width or height.\f");
        return _alphaOutcome::Permanent;
    }
    if (!alphaImage->_data) return _alphaOutcome::Permanent;

    const uint32_t size = desc.dwWidth * desc.dwHeight; // both below 2^16: no overflow
    uint8_t* layer = static_cast<uint8_t*>(gfxAllocate(gfxMemoryCategory::AlphaLayers, size));
    if (!layer) {
        qoLogger::log(2, "Failed to allocate alpha layer for %s.\f", _imageName);
        return _alphaOutcome::Transient;
    }
    const uint8_t* data = alphaImage->_data;
    if (alphaImage->_complement) {
        for (uint32_t i = 0; i < size; ++i)
            layer[i] = static_cast<uint8_t>(255 - data[i]);
    } else {
        std::memcpy(layer, data, size);
    }
    _alphaLayer = layer;
    return _alphaOutcome::Attached;
}

void gfxBitmapDD7::setTarget(gfxBitmap* other) {
    IDirectDrawSurface7* chosen = _backbuffer;
    if (other) {
        // Only the plug-in's own bitmaps have a surface to draw on; any other gives no target.
        gfxBitmapDD7* bitmap = _ownBitmap(other);
        chosen = bitmap ? bitmap->_surface : nullptr;
        // Taken before the old target is let go, in case both are one surface.
        if (chosen) chosen->AddRef();
    }
    _dropTarget();
    _target = chosen;
    _targetIsBackbuffer = other == nullptr;
    _targetGeneration = _backbufferGeneration;
    _readTargetDescription();
}

void gfxBitmapDD7::_dropTarget() {
    if (_target && !_targetIsBackbuffer) _target->Release();
    _target = nullptr;
    _targetIsBackbuffer = false;
    _targetWidth = 0;
    _targetHeight = 0;
    _targetBitsPerPixel = 0;
    _targetDescribed = false;
}

void gfxBitmapDD7::_readTargetDescription() {
    // A failed GetSurfaceDesc leaves the zeroed sizes, so nothing is drawn on that target until the
    // description is read again, at the next drawing on it.
    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    _targetDescribed = _target && _target->GetSurfaceDesc(&desc) == DD_OK;
    _targetWidth = static_cast<int32_t>(desc.dwWidth);
    _targetHeight = static_cast<int32_t>(desc.dwHeight);
    _targetBitsPerPixel = static_cast<int32_t>(desc.ddpfPixelFormat.dwRGBBitCount);
}

IDirectDrawSurface7* gfxBitmapDD7::_currentTarget() {
    if (_targetIsBackbuffer && _targetGeneration != _backbufferGeneration) {
        _target = _backbuffer;
        _targetGeneration = _backbufferGeneration;
        _readTargetDescription();
    } else if (_target && !_targetDescribed) {
        _readTargetDescription();
    }
    return _target;
}

void gfxBitmapDD7::blit(int x, int y, int srcX, int srcY, int width, int height) {
    if (!_surface) return;
    IDirectDrawSurface7* target = _currentTarget();
    if (!target) return;
    gfxClippedRects rects;
    if (!gfxClipToTarget(x, y, srcX, srcY, width, height, _targetWidth, _targetHeight, &rects)) return;

    IDirectDrawSurface7* source = _surface;
    const HRESULT result = _underLostSurfaceRule(target, [&] {
        return target->BltFast(static_cast<DWORD>(rects.destination.left),
                               static_cast<DWORD>(rects.destination.top), source, &rects.source,
                               DDBLTFAST_NOCOLORKEY);
    });
    if (result != DD_OK) _reportError(result, _imageName);
}

const DDSURFACEDESC2& gfxBitmapDD7::_lockDesc() {
    static const DDSURFACEDESC2 zeroed = _zeroedSurfaceDesc();
    return zeroed;
}

gfxBlendFormat gfxBitmapDD7::_blendFormat() {
    return {{_redBitMask, _grnBitMask, _bluBitMask}, {_redBits, _grnBits, _bluBits}};
}

gfxBlendKernel gfxBitmapDD7::_tableKernel(gfxBlendOp op, int32_t bitsPerPixel) {
    const gfxPixelLayout layout = gfxLayoutFor(bitsPerPixel, _blendFormat());
    if (layout == gfxPixelLayout::Count) return nullptr;
    return gfxFindBlendKernel(op, layout);
}

void gfxBitmapDD7::_blend(gfxBlendOp op, gfxBlendKernel kernel, int32_t bitsPerPixel,
                          const _blendRequest& request) {
    const bool layered = gfxIsLayered(op);
    const bool tinted = gfxIsTinted(op);
    if (!kernel || !_surface || (layered && !_alphaLayer) || (tinted && !request.tint)) return;
    IDirectDrawSurface7* target = _currentTarget();
    if (!target || _surfaceBitsPerPixel != bitsPerPixel || _targetBitsPerPixel != bitsPerPixel) return;
    gfxClippedRects rects;
    if (!gfxClipToTarget(request.x, request.y, request.srcX, request.srcY, request.width, request.height,
                         _targetWidth, _targetHeight, &rects) ||
        rects.empty())
        return;

    // A source rectangle outside the bitmap is refused here by the surface, so the rows read from
    // the surface, and from the layer of the same size, lie inside the bitmap.
    DDSURFACEDESC2 own = _lockDesc();
    HRESULT result = _surface->Lock(&rects.source, &own, DDLOCK_WAIT, nullptr);
    if (result != DD_OK) {
        _reportError(result, _imageName);
        return;
    }
    DDSURFACEDESC2 onto = _lockDesc();
    result = target->Lock(&rects.destination, &onto, DDLOCK_WAIT, nullptr);
    if (result != DD_OK) {
        _unlockSurface(_surface, _imageName);
        _reportError(result, _imageName);
        return;
    }
    // The kernel steps bitsPerPixel / 8 bytes a pixel through both: memory of another depth is
    // never walked.
    if (lockedDepth(own, bitsPerPixel) != bitsPerPixel || lockedDepth(onto, bitsPerPixel) != bitsPerPixel) {
        _unlockSurface(target, _imageName);
        _unlockSurface(_surface, _imageName);
        return;
    }

    gfxBlendJob job;
    std::memset(&job, 0, sizeof job);
    job.src = static_cast<const uint8_t*>(own.lpSurface);
    job.srcPitch = own.lPitch;
    job.dst = static_cast<uint8_t*>(onto.lpSurface);
    job.dstPitch = onto.lPitch;
    if (layered) {
        job.layer = _alphaLayer +
                    static_cast<std::size_t>(rects.source.top) * static_cast<std::size_t>(_width) +
                    static_cast<std::size_t>(rects.source.left);
        job.layerPitch = _width;
    }
    job.columns = rects.source.right - rects.source.left;
    job.rows = rects.source.bottom - rects.source.top;
    job.alpha = request.alpha;
    if (tinted) std::memcpy(job.tint, request.tint, sizeof job.tint);
    job.format = _blendFormat();
    kernel(job);

    _unlockSurface(target, _imageName);
    _unlockSurface(_surface, _imageName);
}

void gfxBitmapDD7::emptyOp10(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint32_t) {}

void gfxBitmapDD7::emptyOp0() {}

void gfxBitmapDD7::lock(gfxLockInfo* info) {
    if (!_surface) return;
    RECT whole = {0, 0, _width, _height};
    DDSURFACEDESC2 desc = _lockDesc();
    const HRESULT result = _surface->Lock(&whole, &desc, DDLOCK_WAIT, nullptr);
    if (result != DD_OK) {
        _reportError(result, _imageName);
        return;
    }
    _lockedPitch = desc.lPitch;
    _lockedBits = static_cast<uint8_t*>(desc.lpSurface);
    _surfaceBitsPerPixel = lockedDepth(desc, _surfaceBitsPerPixel);
    if (!info) return;
    info->bits = desc.lpSurface;
    info->pitch = desc.lPitch;
    info->bitsPerPixel = _bitsPerPixel;
    info->redMask = _redBitMask;
    info->grnMask = _grnBitMask;
    info->bluMask = _bluBitMask;
    info->redBits = _redBits;
    info->grnBits = _grnBits;
    info->bluBits = _bluBits;
    info->redShift = _redShift;
    info->grnShift = _grnShift;
    info->bluShift = _bluShift;
}

void gfxBitmapDD7::unlock() {
    if (_surface) _unlockSurface(_surface, _imageName);
    _lockedBits = nullptr;
}

uint8_t* gfxBitmapDD7::_pixelAddress(int x, int y, int32_t bitsPerPixel) const {
    if (!_lockedBits || x < 0 || y < 0 || x >= _width || y >= _height || _surfaceBitsPerPixel != bitsPerPixel)
        return nullptr;
    return _lockedBits + static_cast<std::ptrdiff_t>(y) * _lockedPitch +
           static_cast<std::ptrdiff_t>(x) * (bitsPerPixel / 8);
}

void gfxBitmapDD7::_getBytePixel(int x, int y, uint8_t* rgb, int32_t bitsPerPixel) const {
    const uint8_t* pixel = _pixelAddress(x, y, bitsPerPixel);
    if (!pixel || !rgb) return;
    rgb[0] = pixel[2];
    rgb[1] = pixel[1];
    rgb[2] = pixel[0];
}

void gfxBitmapDD7::_setBytePixel(int x, int y, const uint8_t* rgb, int32_t bitsPerPixel) {
    uint8_t* pixel = _pixelAddress(x, y, bitsPerPixel);
    if (!pixel || !rgb) return;
    pixel[2] = rgb[0];
    pixel[1] = rgb[1];
    pixel[0] = rgb[2];
}
