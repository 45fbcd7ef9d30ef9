// The demo's display on the software stand-in: configured through its control API.
#include "demoHost.h"

#include "softddControl.h"

namespace demo {

std::vector<std::string> displayLayouts() {
    std::vector<std::string> names;
    for (size_t i = 0; i < static_cast<size_t>(softdd::Layout::Count); ++i)
        names.push_back(softdd::layoutInfo(static_cast<softdd::Layout>(i)).name);
    return names;
}

std::string displayDefaultLayouts() {
    // The first layout of each depth is that depth's default.
    std::string text;
    std::vector<int> depths;
    for (size_t i = 0; i < static_cast<size_t>(softdd::Layout::Count); ++i) {
        const softdd::LayoutInfo& info = softdd::layoutInfo(static_cast<softdd::Layout>(i));
        bool seen = false;
        for (int bpp : depths)
            seen = seen || bpp == info.bpp;
        if (seen) continue;
        depths.push_back(info.bpp);
        text +=
            (text.empty() ? "" : ", ") + std::string(info.name) + " at " + std::to_string(info.bpp) + " bits";
    }
    return text;
}

void configureDisplay(int width, int height, int bpp, const std::string& layout) {
    if (!layout.empty()) softdd::setLayout(softdd::layoutNamed(layout));
    softdd::setDesktopMode(width, height, bpp);
    // A desktop around the window, as a real system shows one, so that windowed and full-screen
    // screenshots read apart at a glance.
    softdd::setDesktopDrawn(true);
}

DisplayMode currentDisplayMode() {
    const softdd::Mode mode = softdd::currentMode();
    return {mode.width, mode.height, mode.bpp};
}

bool changeDisplayExternally(int width, int height, int bpp) {
    return softdd::changeDisplayModeExternally(width, height, bpp);
}

void readVisibleScreen(std::vector<uint8_t>& rgb, int& width, int& height) {
    const softdd::Screen screen = softdd::readScreen();
    rgb = softdd::toRgb8(screen);
    width = screen.width;
    height = screen.height;
}

std::string liveDisplayObjects() {
    const softdd::LiveCounts live = softdd::liveObjects();
    if (live.directDraw == 0 && live.surfaces == 0 && live.clippers == 0) return std::string();
    return std::to_string(live.directDraw) + " DirectDraw objects, " + std::to_string(live.surfaces) +
           " surfaces and " + std::to_string(live.clippers) + " clippers";
}

} // namespace demo
