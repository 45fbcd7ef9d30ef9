// The host context and the Platform functions over Win32: a real engine window and its message
// loop.
//
// Display-change messages reach the renderer from the window procedure. The system sends them to
// the window while the call that changes the mode is still running, so displayChanged can be
// entered from inside the renderer's own SetDisplayMode, RestoreDisplayMode or
// SetCooperativeLevel; it only records, which makes that safe.
#include "engine/gfxHost.h"
#include "engine/gfxHostState.h"

#include "engine/gfxPng.h"
#include "engine/win32/gfxWin32Display.h"
#include "host/Platform.h"
#include "host/gfxRenderer.h"

#include <windows.h>

using gfxHostDetail::host;
using gfxHostDetail::HostState;

namespace {

const char* const kWindowClass = "gfxdd7 engine window";
const DWORD kWindowedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DISPLAYCHANGE:
        if (host().renderer != nullptr)
            host().renderer->displayChanged(window, LOWORD(lParam), HIWORD(lParam), static_cast<int>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // The client area shows what DirectDraw put there; erasing would overwrite it.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        // The host decides when the window goes.
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool registerClass() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The outer rectangle of the windowed engine window whose client area is width x height at the
// windowed placement.
RECT windowedFrame(int width, int height) {
    const HostState& s = host();
    RECT frame = {s.windowedX, s.windowedY, s.windowedX + width, s.windowedY + height};
    AdjustWindowRect(&frame, kWindowedStyle, FALSE);
    return frame;
}

void placeWindowed(HWND window, int width, int height, UINT extraFlags) {
    const RECT frame = windowedFrame(width, height);
    ::SetWindowPos(window, HWND_NOTOPMOST, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_SHOWWINDOW | extraFlags);
}

void destroyEngineWindow() {
    HostState& s = host();
    if (!s.window) return;
    DestroyWindow(s.window);
    s.window = nullptr;
    gfxWin32::pumpThreadMessages();
}

} // namespace

HWND gfxHost::createWindow(int x, int y, int width, int height) {
    HostState& s = host();
    destroyEngineWindow();
    if (width <= 0 || height <= 0 || !registerClass()) return nullptr;
    s.windowedX = x;
    s.windowedY = y;
    const RECT frame = windowedFrame(width, height);
    s.window = CreateWindowExA(0, kWindowClass, "gfxdd7", kWindowedStyle, frame.left, frame.top,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    if (!s.window) return nullptr;
    s.width = width;
    s.height = height;
    ShowWindow(s.window, SW_SHOWNORMAL);
    UpdateWindow(s.window);
    gfxWin32::pumpThreadMessages();
    return s.window;
}

bool gfxHost::writeScreenshot(const char* path, std::string* error) {
    const gfxWin32::Screen screen = gfxWin32::readScreen();
    if (screen.width <= 0 || screen.height <= 0 ||
        screen.rgb.size() < static_cast<size_t>(screen.width) * screen.height * 3) {
        if (error) *error = "no screen to capture";
        return false;
    }
    return gfxWritePng(path, screen.width, screen.height, 3, screen.rgb.data(), screen.width * 3, error);
}

void gfxHost::reset() {
    destroyEngineWindow();
    host() = HostState();
}

namespace Platform {

void GetDesktopInfo(int& width, int& height, int& bitsPerPixel) {
    const gfxWin32::Mode mode = gfxWin32::currentMode();
    width = mode.width;
    height = mode.height;
    bitsPerPixel = mode.bpp;
}

void SetFullscreenWindow(HWND window, bool fullscreen, int width, int height) {
    if (!window) return;
    if (fullscreen) {
        SetWindowLongPtrA(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        ::SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        return;
    }
    // The desktop's own mode comes back before the renderer leaves exclusive mode. DirectDraw
    // would restore it by itself then, but Wine's leaves the windowed primary made afterwards at
    // the full-screen size, and every present beyond that answers DDERR_INVALIDRECT.
    gfxWin32::restoreDesktopMode();
    SetWindowLongPtrA(window, GWL_STYLE, kWindowedStyle | WS_VISIBLE);
    placeWindowed(window, width, height, SWP_FRAMECHANGED);
}

void SetVideoInfo(int width, int height, int bitsPerPixel, bool fullscreen) {
    host().video = gfxHost::VideoInfo{true, width, height, bitsPerPixel, fullscreen};
}

void SetWindowPos() {
    const HostState& s = host();
    if (s.window) placeWindowed(s.window, s.width, s.height, 0);
}

int MessagePump() {
    HostState& s = host();
    int handled = gfxWin32::pumpThreadMessages();
    if (s.hook) handled += s.hook(s.hookContext);
    return handled;
}

} // namespace Platform
