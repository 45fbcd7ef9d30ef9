// gfxRendererDD7: the plug-in's renderer. The host drives it only through the gfxRenderer slots;
// the device work is done by the gfxDirectDraw7 base's static operations, and the renderer's own
// fields carry only the desktop mode of the last mode switch and the display-change bookkeeping.
#pragma once

#include "device/gfxDirectDraw7.h"
#include "host/gfxRenderer.h"

#include <cstdint>

// Full-screen depths in the order they are tried when the configured mode cannot be used, at
// start-up and by a run-time switch alike.
inline constexpr int32_t kFallbackDepths[] = {16, 32, 24};

class GFXDD7_API gfxRendererDD7 : public gfxRenderer, public gfxDirectDraw7 {
public:
    gfxRendererDD7();
    gfxRendererDD7(const gfxRendererDD7& other);
    gfxRendererDD7& operator=(const gfxRendererDD7& other);
    ~gfxRendererDD7() override;
    // Storage in memory category 2; a refused request makes the new-expression yield null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    int initialize(gfxPreferences* preferences, HWND window) override;
    int shutdown() override;
    int setFullscreen(HWND window, gfxBitmapFactory* factory) override;
    bool displayChanged(HWND window, int width, int height, int bitsPerPixel) override;
    bool extDisplayChanged(gfxBitmapFactory* factory) override;
    void beginFrame() override;
    void endFrame() override;
    int renderFrame() override;
    gfxBitmap* createBitmap() override;
    void clearFrame(uint32_t colour) override;
    void moveWindow(HWND window) override;
    void drawLine(int x0, int y0, int x1, int y1, float width, const uint8_t* colour) override;
    void drawPoint(int x, int y, float size, const uint8_t* colour) override;
    void getScreen(uint8_t* buffer) override;
    bool isHWRenderer() const override;

protected:
    bool _testMode(int32_t width, int32_t height, int32_t bitsPerPixel, bool fullscreen);
    bool _chooseMode();
    int _modeSwitch(HWND window);
    int _testFullscreenSwitch();
    // _testMode of the window size at the ColorBits setting, in full screen exactly when Fullscreen
    // is 1; the two settings are read in that order.
    bool _testConfiguredMode();

    // Settings, read at the moment of use and written at once; nothing is cached.
    static constexpr const char* kFullscreenKey = "Fullscreen";
    static constexpr const char* kColorBitsKey = "ColorBits";
    static constexpr const char* kMonitorIdKey = "MonitorId";
    // Without preferences a read gives the default and a write fails.
    int32_t _readSetting(const char* key, int32_t defaultValue) const;
    bool _writeSetting(const char* key, int32_t value);
    // A decision of the mode policy: written, and written once more when the platform refused the
    // write, since the next step reads back what was written.
    bool _storeSetting(const char* key, int32_t value);
    int32_t _fullscreenSetting() const; // Fullscreen, default 0
    int32_t _colorBitsSetting() const;  // ColorBits, default 32

    int32_t _desktopWidth;
    int32_t _desktopHeight;
    int32_t _desktopBitsPerPixel;
    bool _expectDisplayChange;
    bool _displayChangePending;
    HWND _window;
    int32_t _changedWidth;
    int32_t _changedHeight;
    int32_t _changedBitsPerPixel;
    // A rebuild for an outside change failed after it may have set the display mode itself: its
    // next attempt keeps the desktop mode the first one found instead of reading the renderer's own.
    bool _keepDesktopInfo;
    // A rebuild that keeps failing is tried again at a growing pause, counted in calls of
    // extDisplayChanged (the host makes one between frames): the next call after the first failure,
    // then after 1, 3, 7 ... skipped calls, up to kMaxRebuildSkips. A new outside change ends the pause.
    static constexpr int32_t kMaxRebuildSkips = 255;
    int32_t _rebuildFailures; // failed rebuilds since the last success or new outside change
    int32_t _rebuildSkips;    // calls still to let pass before the next attempt
};

extern "C" GFXDD7_API gfxSubsystem* CreateGfxSubsystem();
// The plug-in's version: major * 10000 + minor * 100 + patch, and as text ("1.0.0"). The slots and
// the entry point stay the same within one major version.
extern "C" GFXDD7_API int gfxdd7Version();
extern "C" GFXDD7_API const char* gfxdd7VersionString();
