// The demo's display on the system's own Win32: the desktop's mode, outside changes and the screen
// through the engine's Win32 display unit. The channel layouts are the hardware's and cannot be
// chosen; no display objects can be counted from outside.
#include "demoHost.h"

#include "engine/win32/gfxWin32Display.h"

namespace demo {

std::vector<std::string> displayLayouts() {
    return {};
}

std::string displayDefaultLayouts() {
    return {};
}

void configureDisplay(int width, int height, int bpp, const std::string&) {
    gfxWin32::setDesktopMode(width, height, bpp);
}

DisplayMode currentDisplayMode() {
    const gfxWin32::Mode mode = gfxWin32::currentMode();
    return {mode.width, mode.height, mode.bpp};
}

bool changeDisplayExternally(int width, int height, int bpp) {
    return gfxWin32::changeDisplayModeExternally(width, height, bpp);
}

void readVisibleScreen(std::vector<uint8_t>& rgb, int& width, int& height) {
    gfxWin32::Screen screen = gfxWin32::readScreen();
    rgb.swap(screen.rgb);
    width = screen.width;
    height = screen.height;
}

std::string liveDisplayObjects() {
    return std::string();
}

} // namespace demo
