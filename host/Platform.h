// The host's window and desktop functions that the plug-in calls around mode switches.
#pragma once

#include "gfxExport.h"
#include "gfxHostTypes.h"

namespace Platform {

// Size the engine's drawing area is to have; also the size of every full-screen mode tested or set.
ENGINE_API ENGINE_ENTRY int GetWindowWidth();
ENGINE_API ENGINE_ENTRY int GetWindowHeight();
// The desktop's current display mode.
ENGINE_API ENGINE_ENTRY void GetDesktopInfo(int& width, int& height, int& bitsPerPixel);
// Sets the engine window up for full screen (true) or windowed use at the given size.
ENGINE_API ENGINE_ENTRY void SetFullscreenWindow(HWND window, bool fullscreen, int width, int height);
// Receives the desktop mode read at the start of a mode switch and the full-screen setting.
ENGINE_API ENGINE_ENTRY void SetVideoInfo(int width, int height, int bitsPerPixel, bool fullscreen);
// Places the engine window for windowed mode.
ENGINE_API ENGINE_ENTRY void SetWindowPos();
// Handles the window messages that are waiting; the result is informational.
ENGINE_API ENGINE_ENTRY int MessagePump();

} // namespace Platform
