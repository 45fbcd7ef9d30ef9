// The per-frame operations: clear, present, follow the window.
#include "renderer/gfxRendererDD7.h"

#include <cstring>

int gfxRendererDD7::renderFrame() {
    return s_flipBackbuffer() ? 1 : 0;
}

void gfxRendererDD7::clearFrame(uint32_t colour) {
    // No back buffer after a failed rebuild or after shutdown: there is nothing to clear.
    if (!_backbuffer) return;
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    // No DDBLT_WAIT: the lost-surface rule repeats the fill while the surface is busy.
    const HRESULT result = _underLostSurfaceRule(
        _backbuffer, [&fx] { return _backbuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx); });
    if (result != DD_OK) _reportError(result, "clearFrame()");
}

void gfxRendererDD7::moveWindow(HWND window) {
    s_adjustFlippingRect(window);
}
