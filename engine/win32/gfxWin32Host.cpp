// The engine window, its message loop and the Platform functions over Win32.
//
// Display-change messages reach the renderer from the window procedure. The system sends them to
// the window while the call that changes the mode is still running, so displayChanged can be
// entered from inside the renderer's own SetDisplayMode, RestoreDisplayMode or
// SetCooperativeLevel; it only records, which makes that safe.
#include "engine/win32/gfxWin32Host.h"

#include "host/Platform.h"
#include "host/gfxRenderer.h"

#include <windows.h>

namespace {

const char* const kWindowClass = "gfxdd7 engine window";
// There is no sizing border or maximize box, so the user cannot drag the client area away from the
// stored size. Window creation, the frame calculation and the return from full screen must share
// this style.
const DWORD kWindowedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The state shared by the window procedure, the window functions and Platform. The position and
// size describe the windowed client area, not the outer frame, and going full screen leaves them
// as they were.
struct EngineWindow {
    HWND handle = nullptr;
    gfxRenderer* renderer = nullptr;
    int clientX = 0; // where the client area goes in windowed mode
    int clientY = 0;
    int width = 800;
    int height = 600;
};

EngineWindow g_window;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DISPLAYCHANGE:
        // Display changes can arrive while no renderer is attached. The message carries the new
        // width in the low word of lParam, the height in the high word and the bits per pixel in
        // wParam.
        if (g_window.renderer != nullptr)
            g_window.renderer->displayChanged(window, LOWORD(lParam), HIWORD(lParam),
                                              static_cast<int>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // The client area shows what DirectDraw put there; erasing would overwrite it.
        return 1;
    // BeginPaint marks the dirty area as painted. Without it the system would keep producing
    // WM_PAINT, and the loop in pumpMessages would not run dry.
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
    // The class stays registered after a window closes, so a second opening finds it there and
    // must count that as success.
    return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The outer rectangle of a windowed engine window whose client area sits at its place.
RECT windowedFrame() {
    // A client area of 640 x 480 at (64, 48) gives right 704 and bottom 528; AdjustWindowRect then
    // pushes the edges outward for border and caption. FALSE means no menu bar.
    RECT frame = {g_window.clientX, g_window.clientY, g_window.clientX + g_window.width,
                  g_window.clientY + g_window.height};
    AdjustWindowRect(&frame, kWindowedStyle, FALSE);
    return frame;
}

DEVMODEA modeRecord(int width, int height, int bpp) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bpp);
    // Only the members flagged here are taken into account; the rest of the record is ignored.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return mode;
}

} // namespace

namespace gfxWin32 {

HWND openEngineWindow(int x, int y, int width, int height) {
    // Refusal comes before anything is stored, so a failed second opening leaves the open window's
    // geometry intact.
    if (g_window.handle != nullptr || width <= 0 || height <= 0 || !registerClass()) return nullptr;
    g_window.clientX = x;
    g_window.clientY = y;
    g_window.width = width;
    g_window.height = height;
    const RECT frame = windowedFrame();
    g_window.handle = CreateWindowExA(0, kWindowClass, "gfxdd7", kWindowedStyle, frame.left, frame.top,
                                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    if (g_window.handle == nullptr) return nullptr;
    ShowWindow(g_window.handle, SW_SHOWNORMAL);
    UpdateWindow(g_window.handle);
    pumpMessages();
    return g_window.handle;
}

void closeEngineWindow(HWND window) {
    // A null or foreign handle is ignored.
    if (window == nullptr || window != g_window.handle) return;
    DestroyWindow(window);
    pumpMessages();
    g_window.handle = nullptr;
}

// The pointer is borrowed and outlives closeEngineWindow. Pass null before deleting the renderer,
// or the next display change would call into a dead object.
void attachRenderer(gfxRenderer* renderer) {
    g_window.renderer = renderer;
}

int pumpMessages() {
    int count = 0;
    MSG message;
    // The null window filter takes messages for every window of this thread, not just the
    // engine's.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++count;
    }
    return count;
}

Mode currentMode() {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    // On failure all three values are 0, which GetDesktopInfo passes on.
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return Mode{};
    return Mode{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                static_cast<int>(mode.dmBitsPerPel)};
}

bool setDesktopMode(int width, int height, int bpp) {
    DEVMODEA mode = modeRecord(width, height, bpp);
    // Any other result counts as refusal, including one that asks for a restart.
    return ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_UPDATEREGISTRY, nullptr) ==
           DISP_CHANGE_SUCCESSFUL;
}

bool changeDisplayModeExternally(int width, int height, int bpp) {
    DEVMODEA mode = modeRecord(width, height, bpp);
    return ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) ==
           DISP_CHANGE_SUCCESSFUL;
}

} // namespace gfxWin32

namespace Platform {

int GetWindowWidth() {
    return g_window.width;
}
int GetWindowHeight() {
    return g_window.height;
}

void GetDesktopInfo(int& width, int& height, int& bitsPerPixel) {
    const gfxWin32::Mode mode = gfxWin32::currentMode();
    width = mode.width;
    height = mode.height;
    bitsPerPixel = mode.bpp;
}

void SetFullscreenWindow(HWND window, bool fullscreen, int width, int height) {
    if (window == nullptr) return;
    if (fullscreen) {
        // This replaces the whole style word, so WS_VISIBLE has to be repeated. SWP_FRAMECHANGED
        // in the next call makes the system apply the new style to the frame.
        SetWindowLongPtrA(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        ::SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        return;
    }
    // The new size must be stored first, since windowedFrame reads it from g_window.
    g_window.width = width;
    g_window.height = height;
    SetWindowLongPtrA(window, GWL_STYLE, kWindowedStyle | WS_VISIBLE);
    const RECT frame = windowedFrame();
    ::SetWindowPos(window, HWND_NOTOPMOST, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

void SetVideoInfo(int, int, int, bool) {}

// Moves the window back to its stored windowed place and size. The style is untouched, so no frame
// change is flagged.
void SetWindowPos() {
    if (g_window.handle == nullptr) return;
    const RECT frame = windowedFrame();
    ::SetWindowPos(g_window.handle, HWND_NOTOPMOST, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_SHOWWINDOW);
}

int MessagePump() {
    return gfxWin32::pumpMessages();
}

} // namespace Platform
