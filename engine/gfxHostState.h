// The host context's state, shared by the platform-neutral accessors (gfxHostState.cpp) and the
// one platform unit that owns the window and the display (gfxHost.cpp over the stand-in,
// win32/gfxHostWin32.cpp over Win32). Internal to the engine.
#pragma once

#include "engine/gfxHost.h"

namespace gfxHostDetail {

struct HostState {
    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;
    HWND window = nullptr;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    int windowedX = 0;
    int windowedY = 0;
    gfxRenderer* renderer = nullptr;
    gfxHost::VideoInfo video = {false, 0, 0, 0, false};
    gfxHost::PumpHook hook = nullptr;
    void* hookContext = nullptr;
};

HostState& host();

} // namespace gfxHostDetail
