// The host context's accessors, the same on every platform.
#include "engine/gfxHostState.h"

#include "host/Platform.h"

namespace gfxHostDetail {

HostState& host() {
    static HostState state;
    return state;
}

} // namespace gfxHostDetail

using gfxHostDetail::host;

HWND gfxHost::window() {
    return host().window;
}

void gfxHost::setWindowSize(int width, int height) {
    host().width = width;
    host().height = height;
}

void gfxHost::setWindowedPlacement(int x, int y) {
    host().windowedX = x;
    host().windowedY = y;
}

void gfxHost::setRenderer(gfxRenderer* renderer) {
    host().renderer = renderer;
}

gfxRenderer* gfxHost::renderer() {
    return host().renderer;
}

gfxHost::VideoInfo gfxHost::videoInfo() {
    return host().video;
}

void gfxHost::setPumpHook(PumpHook hook, void* context) {
    host().hook = hook;
    host().hookContext = context;
}

// The configured size of the engine's drawing area, the same on every platform.
namespace Platform {

int GetWindowWidth() {
    return host().width;
}

int GetWindowHeight() {
    return host().height;
}

} // namespace Platform
