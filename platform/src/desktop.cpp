// The desktop's memory and its painting: the background and the frames of the windows on it.
#include "system.h"

#include <algorithm>

namespace softdd {

bool ensureDesktop() {
    System& s = sys();
    if (!s.desktop) {
        s.desktop = PixelBuffer::make(s.mode.width, s.mode.height, s.mode.bpp);
        // Made late, it shows what it would have shown had it been made at once.
        if (s.desktop) drawDesktop();
    }
    return s.desktop != nullptr;
}

namespace {

// A colour in the pixel format of the display.
uint32_t packRgb(const Format& format, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const int bits = bitsOf(format.masks[i]);
        value |= (static_cast<uint32_t>(rgb[i]) >> (8 - std::min(bits, 8))) << shiftOf(format.masks[i]) &
                 format.masks[i];
    }
    return value;
}

// fillPixels within the screen: frames may reach past its edges.
void fillOnScreen(PixelBuffer& screen, const Rect& area, uint32_t value) {
    fillPixels(screen, intersect(area, {0, 0, screen.width(), screen.height()}), value);
}

} // namespace

// The background darkens from top to bottom in bands of 8 rows; a frame is a grey border with a
// blue title bar holding a lighter close box at its right end. Windows are drawn in creation order.
void drawDesktop() {
    System& s = sys();
    if (!s.desktopDrawn || !s.desktop) return;
    PixelBuffer& screen = *s.desktop;
    const Format format = formatFor(s.mode.bpp);
    for (int top = 0; top < screen.height(); top += 8) {
        const int shade = 40 - 24 * top / std::max(1, screen.height());
        fillOnScreen(screen, {0, top, screen.width(), top + 8},
                     packRgb(format, static_cast<uint8_t>(shade), static_cast<uint8_t>(shade * 2 + 30),
                             static_cast<uint8_t>(shade * 2 + 60)));
    }
    for (const auto& entry : s.windows) {
        const WindowInfo& w = entry.second.info;
        if (!w.visible || w.minimized) continue;
        const FrameRect f = frameAround(w.x, w.y, w.clientWidth, w.clientHeight);
        const int64_t titleTop = f.top + kFrameBorder;
        fillOnScreen(screen, {f.left, f.top, f.right, f.bottom}, packRgb(format, 192, 192, 192));
        fillOnScreen(screen, {w.x, titleTop, static_cast<int64_t>(w.x) + w.clientWidth, w.y - 2},
                     packRgb(format, 40, 80, 160));
        fillOnScreen(screen,
                     {static_cast<int64_t>(w.x) + w.clientWidth - 18, titleTop + 3,
                      static_cast<int64_t>(w.x) + w.clientWidth - 4, w.y - 5},
                     packRgb(format, 220, 220, 220));
        fillOnScreen(
            screen,
            {w.x, w.y, static_cast<int64_t>(w.x) + w.clientWidth, static_cast<int64_t>(w.y) + w.clientHeight},
            0);
    }
}

void setDesktopDrawn(bool on) {
    sys().desktopDrawn = on;
    drawDesktop();
}

bool desktopDrawn() {
    return sys().desktopDrawn;
}

} // namespace softdd
