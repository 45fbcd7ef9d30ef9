// The display over Win32. The visible screen is read through GDI: the screen's device context
// copied into a 32-bit DIB, so that the pixels are what the monitor shows (at 16 bits, after the
// system widened them to 8 bits a channel), not what a surface holds.
#include "engine/win32/gfxWin32Display.h"

#include <windows.h>

#include <cstring>

namespace {

// One copy of the screen into `rgb`; false when GDI refuses.
bool copyScreen(int width, int height, std::vector<uint8_t>& rgb) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool copied = false;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        SelectObject(memory, previous);
        if (copied) {
            // DIB pixels are blue, green, red, unused in memory.
            const uint8_t* source = static_cast<const uint8_t*>(bits);
            rgb.resize(static_cast<size_t>(width) * height * 3);
            for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
                rgb[i * 3 + 0] = source[i * 4 + 2];
                rgb[i * 3 + 1] = source[i * 4 + 1];
                rgb[i * 3 + 2] = source[i * 4 + 0];
            }
        }
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied;
}

DEVMODEA modeRecord(int width, int height, int bpp) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bpp);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return mode;
}

} // namespace

namespace gfxWin32 {

Mode currentMode() {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return Mode{};
    return Mode{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                static_cast<int>(mode.dmBitsPerPel)};
}

bool setDesktopMode(int width, int height, int bpp) {
    DEVMODEA mode = modeRecord(width, height, bpp);
    return ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_UPDATEREGISTRY, nullptr) ==
           DISP_CHANGE_SUCCESSFUL;
}

bool restoreDesktopMode() {
    DEVMODEA own = {};
    own.dmSize = sizeof own;
    if (!EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &own)) return false;
    const Mode now = currentMode();
    if (now.width == static_cast<int>(own.dmPelsWidth) && now.height == static_cast<int>(own.dmPelsHeight) &&
        now.bpp == static_cast<int>(own.dmBitsPerPel))
        return true;
    return ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

bool changeDisplayModeExternally(int width, int height, int bpp) {
    DEVMODEA mode = modeRecord(width, height, bpp);
    return ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) ==
           DISP_CHANGE_SUCCESSFUL;
}

int pumpThreadMessages() {
    int count = 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++count;
    }
    return count;
}

Screen readScreen() {
    Screen result;
    const Mode mode = currentMode();
    if (mode.width <= 0 || mode.height <= 0) return result;
    // What was presented reaches the screen once the windows' waiting messages are handled and the
    // display has caught up; two equal copies in a row say it has.
    std::vector<uint8_t> previous;
    for (int attempt = 0; attempt < 20; ++attempt) {
        pumpThreadMessages();
        std::vector<uint8_t> rgb;
        if (!copyScreen(mode.width, mode.height, rgb)) return result;
        if (rgb == previous) break;
        previous.swap(rgb);
        Sleep(20);
    }
    result.width = mode.width;
    result.height = mode.height;
    result.bpp = mode.bpp;
    result.rgb.swap(previous);
    return result;
}

} // namespace gfxWin32
