// The display on the system's own Win32, for the host and the demo: the desktop's mode, changes of
// it made as another program makes them, and the visible screen read back through GDI.
#pragma once

#include "host/gfxExport.h"

#include <cstdint>
#include <vector>

namespace gfxWin32 {

struct Mode {
    int width = 0;
    int height = 0;
    int bpp = 0;
};

ENGINE_API Mode currentMode();
// Makes the mode the desktop's own, kept as the display's setting, so that a restore of the
// display mode returns to it. False when the system refuses the mode.
ENGINE_API bool setDesktopMode(int width, int height, int bpp);
// Puts the desktop's own mode (the display's setting) back when another one is in force.
ENGINE_API bool restoreDesktopMode();
// Changes the display mode for the moment, as another program does; every window is told.
ENGINE_API bool changeDisplayModeExternally(int width, int height, int bpp);
// Handles every waiting message of the thread; returns how many there were.
ENGINE_API int pumpThreadMessages();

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
