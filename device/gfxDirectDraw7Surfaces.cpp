// Cooperative level, display mode, the surface chain and the pixel-format analysis.
#include "device/gfxDirectDraw7.h"

#include "host/qoLogger.h"

namespace {

// The window's size and place decide the back buffer's size and where every frame is presented
// until the window moves again: a refused question about the window is asked once more rather
// than taken as an empty window or a wrong place.
template <class Question> bool askedTwice(Question&& question) {
    return question() != FALSE || question() != FALSE;
}

} // namespace

bool gfxDirectDraw7::s_setCooperativeLevel(HWND window, bool fullscreen) {
    DWORD flags;
    if (fullscreen) {
        qoLogger::log(0,
                      "...SetCooperativeLevel( DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN ): ");
        flags = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE;
    } else {
        qoLogger::log(0, "...SetCooperativeLevel( DDSCL_NORMAL ): ");
        flags = DDSCL_NORMAL;
    }
    // Recorded before the call: later steps act on the level asked for, even when it was refused.
    _coopFlags = static_cast<int32_t>(flags);
    const HRESULT result = _ddraw ? _ddraw->SetCooperativeLevel(window, flags) : DDERR_NOTINITIALIZED;
    return _finishStep(result, "s_setCooperativeLevel()");
}

bool gfxDirectDraw7::s_setDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (!(_coopFlags & DDSCL_EXCLUSIVE)) return true;
    _winWidth = static_cast<uint32_t>(width);
    _winHeight = static_cast<uint32_t>(height);
    qoLogger::log(0, "...SetDisplayMode( %d, %d, %d ): ", width, height, bitsPerPixel);
    const HRESULT result = _ddraw
                               ? _ddraw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                                        static_cast<DWORD>(bitsPerPixel), 0, 0)
                               : DDERR_NOTINITIALIZED;
    return _finishStep(result, "s_setDisplayMode()");
}

bool gfxDirectDraw7::s_restoreDisplayMode() {
    qoLogger::log(0, "...RestoreDisplayMode(): ");
    const HRESULT result = _ddraw ? _ddraw->RestoreDisplayMode() : DDERR_NOTINITIALIZED;
    return _finishStep(result, "s_restoreDisplayMode()");
}

bool gfxDirectDraw7::s_createFlippingSurfaces(HWND window, int32_t backBufferCount) {
    if (_coopFlags & DDSCL_FULLSCREEN) {
        if (!s_createPrimaryWithBackbuffers(backBufferCount)) return false;
    } else {
        if (!s_createPrimarySurface()) return false;
        _wndRect = RECT{0, 0, 0, 0};
        askedTwice([&] { return GetClientRect(window, &_wndRect); });
        _winWidth = static_cast<uint32_t>(_wndRect.right - _wndRect.left);
        _winHeight = static_cast<uint32_t>(_wndRect.bottom - _wndRect.top);
    }
    // A back buffer left from before is reused as it is, whatever its size.
    if (!_backbuffer) {
        _backbuffer =
            s_createSurface(static_cast<int32_t>(_winWidth), static_cast<int32_t>(_winHeight), true);
        if (!_backbuffer) return false;
        ++_backbufferGeneration;
    }
    s_adjustFlippingRect(window);
    if (!(_coopFlags & DDSCL_FULLSCREEN) && !s_createClipper(window)) {
        // Only an attached clipper counts: without one the chain is incomplete and gets rebuilt.
        if (_clipper) _clipper->Release();
        _clipper = nullptr;
        return false;
    }
    if (s_queryPixelFormat()) return true;
    // A back buffer of unknown format cannot be drawn on: it goes, so that the chain shows as
    // incomplete and the next switch or rebuild makes it again.
    _backbuffer->Release();
    _backbuffer = nullptr;
    ++_backbufferGeneration;
    return false;
}

bool gfxDirectDraw7::_chainComplete() {
    if (!_primary || !_backbuffer) return false;
    return (_coopFlags & DDSCL_FULLSCREEN) ? _primaryBack != nullptr : _clipper != nullptr;
}

bool gfxDirectDraw7::s_createPrimaryWithBackbuffers(int32_t backBufferCount) {
    // Whatever this held went with the previous flip chain; until the new chain hands out its back
    // buffer there is none.
    _primaryBack = nullptr;

    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = static_cast<DWORD>(backBufferCount);
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    qoLogger::log(0, "...CreateSurface( PRIMARY, %d ): ", backBufferCount);
    HRESULT result = _ddraw ? _ddraw->CreateSurface(&desc, &_primary, nullptr) : DDERR_NOTINITIALIZED;
    if (!_finishStep(_createdOrFailure(result, _primary), "s_createPrimaryWithBackbuffers( PRIMARY )"))
        return false;

    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    qoLogger::log(0, "...GetAttachedSurface( BACKBUFFER ): ");
    result = _primary->GetAttachedSurface(&caps, &_primaryBack);
    return _finishStep(_createdOrFailure(result, _primaryBack),
                       "s_createPrimaryWithBackbuffers( BACKBUFFER )");
}

bool gfxDirectDraw7::s_createPrimarySurface() {
    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    qoLogger::log(0, "...CreateSurface( PRIMARY ): ");
    const HRESULT result = _ddraw ? _ddraw->CreateSurface(&desc, &_primary, nullptr) : DDERR_NOTINITIALIZED;
    return _finishStep(_createdOrFailure(result, _primary), "s_createPrimarySurface()");
}

IDirectDrawSurface7* gfxDirectDraw7::s_createSurface(int32_t width, int32_t height, bool systemMemory) {
    // No pixel format is given: the surface takes the display's, which the pixel-format members
    // describe.
    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwHeight = static_cast<DWORD>(height);
    desc.dwWidth = static_cast<DWORD>(width);
    desc.ddsCaps.dwCaps =
        systemMemory ? DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY : DDSCAPS_OFFSCREENPLAIN;
    IDirectDrawSurface7* surface = nullptr;
    HRESULT result = _ddraw ? _ddraw->CreateSurface(&desc, &surface, nullptr) : DDERR_NOTINITIALIZED;
    result = _createdOrFailure(result, surface);
    if (result == DD_OK) return surface;

    qoLogger::log(0, "...CreateSurface( %d, %d, %s ): ", width, height, systemMemory ? "true" : "false");
    _failStep(result, "s_createSurface()");
    return nullptr;
}

bool gfxDirectDraw7::s_createClipper(HWND window) {
    static const char* const kContext = "s_createClipper()";
    qoLogger::log(0, "...CreateClipper(): ");
    HRESULT result = _ddraw ? _ddraw->CreateClipper(0, &_clipper, nullptr) : DDERR_NOTINITIALIZED;
    if (!_finishStep(_createdOrFailure(result, _clipper), kContext)) return false;
    qoLogger::log(0, "......SetHWnd(): ");
    if (!_finishStep(_clipper->SetHWnd(0, window), kContext)) return false;
    qoLogger::log(0, "......SetClipper(): ");
    result = _primary ? _primary->SetClipper(_clipper) : DDERR_NOTINITIALIZED;
    return _finishStep(result, kContext);
}

void gfxDirectDraw7::_maskShiftAndBits(uint32_t mask, int32_t& shift, int32_t& bits) {
    shift = 0;
    bits = 0;
    for (; mask != 0; mask >>= 1) {
        if (mask & 1u)
            ++bits;
        else
            ++shift;
    }
}

bool gfxDirectDraw7::s_queryPixelFormat() {
    qoLogger::log(0, "...GetSurfaceDesc( BACKBUFFER ): ");
    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    const HRESULT result = _backbuffer ? _backbuffer->GetSurfaceDesc(&desc) : DDERR_NOTINITIALIZED;
    if (!_finishStep(result, "s_queryPixelFormat()")) return false;

    _bitsPerPixel = static_cast<int32_t>(desc.ddpfPixelFormat.dwRGBBitCount);
    _redBitMask = desc.ddpfPixelFormat.dwRBitMask;
    _grnBitMask = desc.ddpfPixelFormat.dwGBitMask;
    _bluBitMask = desc.ddpfPixelFormat.dwBBitMask;
    _maskShiftAndBits(_redBitMask, _redShift, _redBits);
    _maskShiftAndBits(_grnBitMask, _grnShift, _grnBits);
    _maskShiftAndBits(_bluBitMask, _bluShift, _bluBits);
    _backbufferPitch = static_cast<uint32_t>(desc.lPitch);
    return true;
}

void gfxDirectDraw7::s_adjustFlippingRect(HWND window) {
    if (_winWidth != 0 && (_coopFlags & DDSCL_FULLSCREEN)) {
        _wndRect = RECT{0, 0, static_cast<LONG>(_winWidth), static_cast<LONG>(_winHeight)};
        return;
    }
    RECT client = {0, 0, 0, 0};
    askedTwice([&] { return GetClientRect(window, &client); });
    POINT topLeft = {client.left, client.top};
    POINT bottomRight = {client.right, client.bottom};
    askedTwice([&] { return ClientToScreen(window, &topLeft); });
    askedTwice([&] { return ClientToScreen(window, &bottomRight); });
    _wndRect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

HRESULT gfxDirectDraw7::_unlockSurface(IDirectDrawSurface7* surface, const char* context) {
    if (!surface) return DDERR_NOTINITIALIZED;
    const HRESULT result = surface->Unlock(nullptr);
    if (result == DD_OK) return DD_OK;
    _reportError(result, context);
    surface->Unlock(nullptr);
    return result;
}
