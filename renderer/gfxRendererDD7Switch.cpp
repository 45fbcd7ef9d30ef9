// Run-time switches between windowed and full screen, and display changes made by others.
//
// _expectDisplayChange swallows exactly one display-change notification per setting: the one the
// renderer's own mode change causes. _displayChangePending records an outside change until
// extDisplayChanged, called between frames, rebuilds the chain for it.
#include "renderer/gfxRendererDD7.h"

#include "host/Platform.h"
#include "host/gfxRenderer.h"
#include "host/qoLogger.h"

int gfxRendererDD7::setFullscreen(HWND window, gfxBitmapFactory* factory) {
    const bool fullscreenActive = (_coopFlags & DDSCL_FULLSCREEN) != 0;
    if (_fullscreenSetting() != 0 && fullscreenActive) return 0;
    if (_fullscreenSetting() == 0 && !fullscreenActive) return 0;
    if (!_testFullscreenSwitch()) return 0;

    _expectDisplayChange = true;
    qoLogger::log(0, _fullscreenSetting() != 0 ? "\n^CFFFFFFInit Fullscreen Mode...^c\f"
                                               : "\n^CFFFFFFInit Windowed Mode...^c\f");
    if (factory) factory->resetBitmaps();
    // From here until the new chain is complete there is no chain to draw on.
    if (!s_fullscreenShutdown()) return 0;
    Platform::SetFullscreenWindow(window, _fullscreenSetting() != 0, Platform::GetWindowWidth(),
                                  Platform::GetWindowHeight());
    if (!s_setCooperativeLevel(window, _fullscreenSetting() != 0)) return 0;
    if (!s_setDisplayMode(Platform::GetWindowWidth(), Platform::GetWindowHeight(), _colorBitsSetting()))
        return 0;
    Platform::MessagePump();
    if (_fullscreenSetting() == 0) Platform::SetWindowPos();
    if (!s_createFlippingSurfaces(window, 1)) return 0;
    ShowWindow(window, SW_RESTORE);
    qoLogger::log(0, _fullscreenSetting() != 0 ? "^CFFFFFFFullscreen Mode Initialized!^c\n\f"
                                               : "^CFFFFFFWindowed Mode Initialized!^c\n\f");
    return 1;
}

int gfxRendererDD7::_testFullscreenSwitch() {
    _writeSetting(kColorBitsKey, _desktopBitsPerPixel);
    for (int attempt = 0;; ++attempt) {
        if (_testConfiguredMode()) return 1;
        // A switch to windowed that the desktop does not allow is refused and undone.
        if (_fullscreenSetting() == 0) {
            _writeSetting(kFullscreenKey, 1);
            return 0;
        }
        switch (attempt) {
        case 0:
            _writeSetting(kColorBitsKey, 16);
            break;
        case 1:
            _writeSetting(kColorBitsKey, 32);
            break;
        case 2:
            _writeSetting(kColorBitsKey, 24);
            break;
        default:
            return 0;
        }
    }
}

bool gfxRendererDD7::displayChanged(HWND window, int width, int height, int bitsPerPixel) {
    if (_expectDisplayChange) {
        _expectDisplayChange = false;
        return false;
    }
    _window = window;
    _changedWidth = width;
    _changedHeight = height;
    _changedBitsPerPixel = bitsPerPixel;
    _displayChangePending = true;
    return false;
}

bool gfxRendererDD7::extDisplayChanged(gfxBitmapFactory* factory) {
    if (!_displayChangePending) return false;
    qoLogger::log(0, "^CFFFFFFExternalDisplayChanged( ^C00FF00%dx%dx%d^c ):^c\f", _changedWidth,
                  _changedHeight, _changedBitsPerPixel);
    if (factory) factory->resetBitmaps();
    s_fullscreenShutdown();
    // The rebuild reads the desktop mode itself; the recorded mode only serves the log line.
    if (!_modeSwitch(_window)) qoLogger::log(2, "...failed to change display mode...hoping for the best.\f");
    _displayChangePending = false;
    return true;
}
