// Start-up and shutdown, and the mode policy between them: the settings and the desktop decide
// between a window on the desktop and exclusive full screen at the window's size.
#include "renderer/gfxRendererDD7.h"

#include "host/Platform.h"
#include "host/qoLogger.h"
#include "renderer/gfxPreferencesView.h"

namespace {

// A configuration that takes its writes settles within three passes (full screen, windowed, full
// screen); one whose writes do not take effect never changes what is read back, so the passes are
// bounded rather than left to the file.
constexpr int kMaxChoosePasses = 3;

} // namespace

int32_t gfxRendererDD7::_readSetting(const char* key, int32_t defaultValue) const {
    if (!_preferences) return defaultValue;
    const gfxPreferencesView view(_preferences);
    return static_cast<int32_t>(
        GetPrivateProfileIntA(view.section(), key, defaultValue, view.settingsPath()));
}

bool gfxRendererDD7::_writeSetting(const char* key, int32_t value) {
    if (!_preferences) return false;
    const gfxPreferencesView view(_preferences);
    char* text = view.settingsText();
    gfxFormatDecimal(value, text);
    return WritePrivateProfileStringA(view.section(), key, text, view.settingsPath()) != FALSE;
}

int32_t gfxRendererDD7::_fullscreenSetting() const {
    return _readSetting(kFullscreenKey, 0);
}

int32_t gfxRendererDD7::_colorBitsSetting() const {
    return _readSetting(kColorBitsKey, 32);
}

int gfxRendererDD7::initialize(gfxPreferences* preferences, HWND window) {
    _preferences = preferences;
    qoLogger::log(0, "\n^CFFFFFFInitializing DirectDraw7...^c\n");
    if (!s_enumMonitors()) return 0;
    if (!s_createDirectDraw7(static_cast<uint32_t>(_readSetting(kMonitorIdKey, 0)))) return 0;
    if (!s_enumDisplayModes()) return 0;
    _window = window;
    if (!_modeSwitch(window)) return 0;
    ShowWindow(window, SW_RESTORE);
    qoLogger::log(0, "^CFFFFFFDirectDraw7 Initialized!^c\n\f");
    return 1;
}

int gfxRendererDD7::shutdown() {
    qoLogger::log(0, "\n^CFFFFFFShutting Down DirectDraw7...^c\n");
    // The setting decides, not the level in force.
    if (_fullscreenSetting() != 0) {
        _expectDisplayChange = true;
        s_restoreDisplayMode();
    }
    if (!s_terminate()) return 0;
    qoLogger::log(0, "^CFFFFFFDirectDraw7 Terminated!^c\n\f");
    return 1;
}

bool gfxRendererDD7::_testMode(int32_t width, int32_t height, int32_t bitsPerPixel, bool fullscreen) {
    qoLogger::log(0, "...TestMode( %d, %d, %d, %s ): ", width, height,
                  fullscreen ? bitsPerPixel : _desktopBitsPerPixel, fullscreen ? "fullscreen" : "windowed");
    bool usable;
    if (fullscreen) {
        usable = s_testMode(width, height, bitsPerPixel);
    } else {
        // A window lives on the desktop: only the desktop's mode matters, not the window's size.
        usable = _desktopWidth >= 800 && _desktopHeight >= 600 &&
                 (_desktopBitsPerPixel == 16 || _desktopBitsPerPixel == 24 || _desktopBitsPerPixel == 32);
    }
    qoLogger::log(0, usable ? "^C00FF00Success!^c\f" : "^CFF0000Failed!^c\f");
    return usable;
}

bool gfxRendererDD7::_testConfiguredMode() {
    const int32_t colorBits = _colorBitsSetting();
    const bool fullscreen = _fullscreenSetting() == 1;
    return _testMode(Platform::GetWindowWidth(), Platform::GetWindowHeight(), colorBits, fullscreen);
}

bool gfxRendererDD7::_storeSetting(const char* key, int32_t value) {
    return _writeSetting(key, value) || _writeSetting(key, value);
}

bool gfxRendererDD7::_chooseMode() {
    bool windowedSeen = false;
    for (int pass = 0; pass < kMaxChoosePasses; ++pass) {
        if (_fullscreenSetting() == 0) {
            windowedSeen = true;
            _storeSetting(kFullscreenKey, 1);
            continue;
        }
        const int32_t width = Platform::GetWindowWidth();
        const int32_t height = Platform::GetWindowHeight();
        for (const int32_t depth : kFallbackDepths) {
            if (!s_testMode(width, height, depth)) continue;
            _storeSetting(kColorBitsKey, depth);
            const int32_t colorBits = _colorBitsSetting();
            const bool fullscreen = _fullscreenSetting() != 0;
            qoLogger::log(0, "...ChooseMode( ^C00FF00%d, %d, %d, %s^c )\f", width, height, colorBits,
                          fullscreen ? "fullscreen" : "windowed");
            return true;
        }
        if (windowedSeen) return false;
        _storeSetting(kFullscreenKey, 0);
    }
    return false;
}

int gfxRendererDD7::_modeSwitch(HWND window) {
    if (!_keepDesktopInfo) Platform::GetDesktopInfo(_desktopWidth, _desktopHeight, _desktopBitsPerPixel);

    // The test asks for exactly 1; every later step takes any value but 0 as full screen.
    if (!_testConfiguredMode() && !_chooseMode()) return 0;

    // Read after _chooseMode, which may have rewritten it, and once: every step builds the same mode.
    const bool fullscreen = _fullscreenSetting() != 0;
    _expectDisplayChange = fullscreen;
    if (fullscreen)
        Platform::SetFullscreenWindow(window, true, Platform::GetWindowWidth(), Platform::GetWindowHeight());
    if (!s_setCooperativeLevel(window, fullscreen)) return 0;
    if (!s_setDisplayMode(Platform::GetWindowWidth(), Platform::GetWindowHeight(), _colorBitsSetting()))
        return 0;
    if (!s_createFlippingSurfaces(window, 1)) return 0;
    ShowWindow(window, SW_RESTORE);
    // The desktop as it was found, not the mode just set.
    Platform::SetVideoInfo(_desktopWidth, _desktopHeight, _desktopBitsPerPixel, fullscreen);
    return 1;
}
