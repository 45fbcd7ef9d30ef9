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
    // A chain that a failed switch left incomplete is not a mode in force: the host's retry rebuilds.
    const bool inForce = _chainComplete();
    if (_fullscreenSetting() != 0 && fullscreenActive && inForce) return 0;
    if (_fullscreenSetting() == 0 && !fullscreenActive && inForce) return 0;
    if (!_testFullscreenSwitch()) return 0;
    // The setting is read as each step needs it: once by each of the two guards above, once per
    // pass of the test, and once more here. This last reading alone decides steps 5 to 15, so that
    // no refused read in between builds one mode while another is announced. A reading that asks
    // for the mode in force (the read was refused) switches nothing.
    const bool fullscreen = _fullscreenSetting() != 0;
    if (fullscreen == fullscreenActive && inForce) return 0;

    _expectDisplayChange = true;
    qoLogger::log(0, fullscreen ? "\n^CFFFFFFInit Fullscreen Mode...^c\f"
                                : "\n^CFFFFFFInit Windowed Mode...^c\f");
    if (factory) factory->resetBitmaps();
    // From here until the new chain is complete there is no chain to draw on.
    if (!s_fullscreenShutdown()) return 0;
    Platform::SetFullscreenWindow(window, fullscreen, Platform::GetWindowWidth(),
                                  Platform::GetWindowHeight());
    if (!s_setCooperativeLevel(window, fullscreen)) return 0;
    if (!s_setDisplayMode(Platform::GetWindowWidth(), Platform::GetWindowHeight(), _colorBitsSetting()))
        return 0;
    Platform::MessagePump();
    // The pump has delivered the notification of this switch's own change, if it made one. A switch
    // that changed nothing (its mode was already set, as by a failed attempt before it) must not
    // leave the expectation standing to swallow the next change made by others.
    _expectDisplayChange = false;
    if (!fullscreen) Platform::SetWindowPos();
    if (!s_createFlippingSurfaces(window, 1)) return 0;
    ShowWindow(window, SW_RESTORE);
    qoLogger::log(0, fullscreen ? "^CFFFFFFFullscreen Mode Initialized!^c\n\f"
                                : "^CFFFFFFWindowed Mode Initialized!^c\n\f");
    return 1;
}

int gfxRendererDD7::_testFullscreenSwitch() {
    _storeSetting(kColorBitsKey, _desktopBitsPerPixel);
    for (std::size_t attempt = 0;; ++attempt) {
        if (_testConfiguredMode()) return 1;
        // A switch to windowed that the desktop does not allow is refused and undone.
        if (_fullscreenSetting() == 0) {
            _storeSetting(kFullscreenKey, 1);
            return 0;
        }
        if (attempt == sizeof kFallbackDepths / sizeof kFallbackDepths[0]) return 0;
        _storeSetting(kColorBitsKey, kFallbackDepths[attempt]);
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
    _keepDesktopInfo = false;
    // The display is another now: what failed before may work, so the next call tries at once.
    _rebuildFailures = 0;
    _rebuildSkips = 0;
    return false;
}

bool gfxRendererDD7::extDisplayChanged(gfxBitmapFactory* factory) {
    if (!_displayChangePending) return false;
    // Waiting out the pause after a failed rebuild: nothing is torn down, reset or logged.
    if (_rebuildSkips > 0) {
        --_rebuildSkips;
        return false;
    }
    qoLogger::log(0, "^CFFFFFFExternalDisplayChanged( ^C00FF00%dx%dx%d^c ):^c\f", _changedWidth,
                  _changedHeight, _changedBitsPerPixel);
    if (factory) factory->resetBitmaps();
    s_fullscreenShutdown();
    // The rebuild reads the desktop mode itself; the recorded mode only serves the log line. A
    // rebuild that failed stays pending, so that a later call tries it again instead of leaving no
    // chain to present until the next switch; the failure is reported once per streak.
    const bool rebuilt = _modeSwitch(_window) != 0;
    _displayChangePending = !rebuilt;
    _keepDesktopInfo = !rebuilt;
    if (rebuilt) {
        _rebuildFailures = 0;
        _rebuildSkips = 0;
        return true;
    }
    if (_rebuildFailures == 0) qoLogger::log(2, "...failed to change display mode...hoping for the best.\f");
    // 2^(n-1) - 1 calls pass after the n-th failure: 0, 1, 3, 7, ..., 255, and 255 from then on.
    const int32_t skips = (int32_t{1} << _rebuildFailures) - 1;
    _rebuildSkips = skips < kMaxRebuildSkips ? skips : kMaxRebuildSkips;
    if (_rebuildSkips < kMaxRebuildSkips) ++_rebuildFailures;
    return true;
}
