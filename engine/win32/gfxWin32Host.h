// The reference host on the system's own Win32: the engine window with its message loop, the
// desktop's display mode, changes of it made as another program would make them, and the visible
// screen read back through GDI. The Platform functions of host/Platform.h are built on these.
#pragma once

#include "host/gfxExport.h"
#include "host/gfxHostTypes.h"

#include <cstdint>
#include <vector>

class gfxRenderer;

namespace gfxWin32 {

struct Mode {
    int width = 0;
    int height = 0;
    int bpp = 0;
};

// A real top-level window whose client area is width x height with its top-left corner at (x, y)
// on the desktop; Platform::GetWindowWidth/Height answer this size. One engine window at a time:
// null when one is open already or the window cannot be made.
ENGINE_API HWND openEngineWindow(int x, int y, int width, int height);
ENGINE_API void closeEngineWindow(HWND window);
// The renderer that the window's display-change messages go to; null for none.
ENGINE_API void attachRenderer(gfxRenderer* renderer);
// Handles every waiting message of the thread; returns how many there were.
ENGINE_API int pumpMessages();

ENGINE_API Mode currentMode();
// Makes the mode the desktop's own, kept as the display's setting, so that a restore of the
// display mode returns to it. False when the system refuses the mode.
ENGINE_API bool setDesktopMode(int width, int height, int bpp);
// Changes the display mode for the moment, as another program does; every window is told.
ENGINE_API bool changeDisplayModeExternally(int width, int height, int bpp);

// What the monitor shows: width x height pixels of 8-bit red, green, blue, rows packed; bpp is the
// depth of the mode in force. Empty (width 0) when the screen cannot be read.
struct Screen {
    int width = 0;
    int height = 0;
    int bpp = 0;
    std::vector<uint8_t> rgb;
};
ENGINE_API Screen readScreen();

} // namespace gfxWin32
