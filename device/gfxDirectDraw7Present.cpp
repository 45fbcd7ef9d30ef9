// Presenting the back buffer, and taking the chain and the device apart.
#include "device/gfxDirectDraw7.h"

#include "host/qoLogger.h"

bool gfxDirectDraw7::s_flipBackbuffer() {
    // An incomplete chain (after a failed rebuild, or after teardown) has nothing to present.
    if (!_primary || !_backbuffer) return false;
    if ((_coopFlags & DDSCL_FULLSCREEN) && !_primaryBack) return false;

    // DDERR_WRONGMODE means the chain belongs to another display mode; it is rebuilt after the
    // display-change notification, so a present that meets it fails quietly.
    const auto failed = [](HRESULT result, const char* context) {
        if (result != DDERR_WRONGMODE) _reportError(result, context);
        return false;
    };

    HRESULT result = _underLostSurfaceRule(_primary, [] {
        const bool fullscreen = (_coopFlags & DDSCL_FULLSCREEN) != 0;
        IDirectDrawSurface7* destination = fullscreen ? _primaryBack : _primary;
        RECT rect = _wndRect;
        return destination->Blt(&rect, _backbuffer, nullptr, fullscreen ? DDBLT_DONOTWAIT : DDBLT_WAIT,
                                nullptr);
    });
    if (result != DD_OK) return failed(result, "s_flipBackbuffer( 1 )");
    if (!(_coopFlags & DDSCL_FULLSCREEN)) return true;

    result = _underLostSurfaceRule(_primary, [] { return _primary->Flip(nullptr, DDFLIP_DONOTWAIT); });
    if (result != DD_OK) return failed(result, "s_flipBackbuffer( 2 )");
    return true;
}

bool gfxDirectDraw7::s_fullscreenShutdown() {
    if (!_ddraw) return true;
    if (_backbuffer) {
        qoLogger::log(0, "...Release( BACKBUFFER ): ");
        _backbuffer->Release();
        _backbuffer = nullptr;
        ++_backbufferGeneration;
        qoLogger::log(0, "^C00FF00Success!^c\n");
    }
    // The level of the chain being taken apart: a full-screen chain has no clipper.
    if (!(_coopFlags & DDSCL_FULLSCREEN) && _clipper) {
        qoLogger::log(0, "...Release( CLIPPER ): ");
        _clipper->Release();
        _clipper = nullptr;
        qoLogger::log(0, "^C00FF00Success!^c\f");
    }
    // _primaryBack goes with the flip chain of _primary; it is not released on its own.
    if (_primary) {
        qoLogger::log(0, "...Release( PRIMARY ): ");
        _primary->Release();
        _primary = nullptr;
        qoLogger::log(0, "^C00FF00Success!^c\f");
    }
    return true;
}

bool gfxDirectDraw7::s_terminate() {
    if (_ddraw) {
        qoLogger::log(0, "...GetCount( DIRECTDRAW ): ^CFF0000%d^c\f", s_getCount(_ddraw));
        s_fullscreenShutdown();
        qoLogger::log(0, "...Release( DIRECTDRAW ): ");
        // Drops every reference still held on the device, whoever holds it, so that it is destroyed.
        int32_t count = static_cast<int32_t>(_ddraw->Release());
        while (count > 0) {
            qoLogger::log(0, "^CFF0000Ref: %d!^c\f", count);
            qoLogger::log(0, "...Release( DIRECTDRAW ): ");
            count = static_cast<int32_t>(_ddraw->Release());
        }
        qoLogger::log(0, "^C00FF00Success!^c\f");
        _ddraw = nullptr;
        // The next device is judged afresh.
        _stillDrawingStuck = false;
    }
    _freeDisplayModes();
    _freeMonitors();
    return true;
}
