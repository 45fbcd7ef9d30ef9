// Display mode changes, made by a DirectDraw object, as configuration or by another program.
#include "system.h"

namespace softdd {

// True only when size or depth changed. A call that differs at most in refresh rate stores the
// rate and returns false, losing no surface and posting nothing.
bool changeMode(const Mode& mode, bool post) {
    System& s = sys();
    if (mode.width == s.mode.width && mode.height == s.mode.height && mode.bpp == s.mode.bpp) {
        s.mode.refresh = mode.refresh;
        return false;
    }
    // Allocated before any state changes, so a failure leaves the old mode and desktop in place.
    std::shared_ptr<PixelBuffer> desktop = PixelBuffer::make(mode.width, mode.height, mode.bpp);
    if (!desktop) return false;
    s.mode = mode;
    s.desktop = std::move(desktop);
    drawDesktop();
    // Surfaces on screen are marked lost on every real change, whether or not a message is posted.
    for (auto& entry : s.objects) {
        ObjectBase* o = entry.second;
        if (o->kind == Kind::Surface && usable(o) && static_cast<Surface*>(o)->onScreen())
            static_cast<Surface*>(o)->lost = true;
    }
    // Depth goes in the first parameter, width in the low and height in the high 16 bits of the
    // second: 1024x768 gives 0x03000400.
    if (post)
        postToAllWindows(WM_DISPLAYCHANGE, static_cast<uint64_t>(mode.bpp),
                         static_cast<int64_t>(static_cast<uint32_t>(mode.width) & 0xFFFFu) |
                             static_cast<int64_t>(static_cast<uint32_t>(mode.height) & 0xFFFFu) << 16);
    return true;
}

// Sizes outside 1 to 8192 and other depths are silently ignored; windows get no message.
void setDesktopMode(int width, int height, int bpp, int refresh) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return;
    if (bpp != 16 && bpp != 24 && bpp != 32) return;
    changeMode({width, height, bpp, refresh}, false);
}

Mode currentMode() {
    return sys().mode;
}

bool changeDisplayModeExternally(int width, int height, int bpp) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    if (bpp != 16 && bpp != 24 && bpp != 32) return false;
    // A default rate of 0 is replaced by 60.
    int refresh = defaultRefresh(0, width, height, bpp);
    return changeMode({width, height, bpp, refresh ? refresh : 60}, true);
}

} // namespace softdd
