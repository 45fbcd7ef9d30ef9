// The host context and the Platform functions over the display stand-in's control API.
#include "engine/gfxHost.h"
#include "engine/gfxHostState.h"

#include "engine/gfxPng.h"
#include "host/Platform.h"
#include "host/gfxRenderer.h"

#include "softddControl.h"

using gfxHostDetail::host;
using gfxHostDetail::HostState;

// The earlier window is destroyed before the new one is requested, so a refusal leaves no window
// at all, while the stored placement and size keep their former values.
HWND gfxHost::createWindow(int x, int y, int width, int height) {
    HostState& s = host();
    if (s.window) softdd::destroyWindow(s.window);
    s.window = softdd::createWindow(x, y, width, height);
    if (!s.window) return nullptr;
    s.windowedX = x;
    s.windowedY = y;
    s.width = width;
    s.height = height;
    return s.window;
}

bool gfxHost::writeScreenshot(const char* path, std::string* error) {
    const softdd::Screen screen = softdd::readScreen();
    const std::vector<uint8_t> rgb = softdd::toRgb8(screen);
    // The writer is given rows of width * 3 bytes, so the buffer must hold them all: 640 x 480
    // needs 921600 bytes.
    if (screen.width <= 0 || screen.height <= 0 ||
        rgb.size() < static_cast<size_t>(screen.width) * screen.height * 3) {
        if (error) *error = "no screen to capture";
        return false;
    }
    return gfxWritePng(path, screen.width, screen.height, 3, rgb.data(), screen.width * 3, error);
}

void gfxHost::reset() {
    HostState& s = host();
    // Destroyed before the state is overwritten, since the assignment below forgets the handle.
    if (s.window) softdd::destroyWindow(s.window);
    s = HostState();
}

namespace Platform {

void GetDesktopInfo(int& width, int& height, int& bitsPerPixel) {
    const softdd::Mode mode = softdd::currentMode();
    width = mode.width;
    height = mode.height;
    bitsPerPixel = mode.bpp;
}

// Only the position depends on the mode; the size is the caller's in both cases, not the
// configured one.
void SetFullscreenWindow(HWND window, bool fullscreen, int width, int height) {
    const HostState& s = host();
    if (fullscreen) {
        softdd::moveWindow(window, 0, 0);
    } else {
        softdd::moveWindow(window, s.windowedX, s.windowedY);
    }
    softdd::resizeWindow(window, width, height);
}

void SetVideoInfo(int width, int height, int bitsPerPixel, bool fullscreen) {
    host().video = gfxHost::VideoInfo{true, width, height, bitsPerPixel, fullscreen};
}

void SetWindowPos() {
    const HostState& s = host();
    if (!s.window) return;
    softdd::moveWindow(s.window, s.windowedX, s.windowedY);
    softdd::resizeWindow(s.window, s.width, s.height);
}

int MessagePump() {
    HostState& s = host();
    int handled = 0;
    softdd::Message message;
    // s refers to the live context, so the window is checked afresh for each message in case
    // handling one has changed it.
    while (s.window && softdd::popMessage(s.window, message)) {
        ++handled;
        if (message.message == WM_DISPLAYCHANGE && s.renderer) {
            // The new size is packed with the width in the low 16 bits and the height in the high
            // ones: 0x01E00280 is 640 x 480. wParam carries the bits per pixel.
            const uint32_t size = static_cast<uint32_t>(message.lParam);
            s.renderer->displayChanged(message.window, static_cast<int>(size & 0xffff),
                                       static_cast<int>(size >> 16), static_cast<int>(message.wParam));
        }
    }
    // Runs once per pump, even when there is no window or no message, and adds to the count.
    if (s.hook) handled += s.hook(s.hookContext);
    return handled;
}

} // namespace Platform
