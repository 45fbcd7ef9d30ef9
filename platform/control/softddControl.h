// Control API of the software display system: configuration, outside events, the visible screen,
// scripted results, the call journal and live-object counts. For the host engine, the demo and the
// tests; the plug-in never includes it.
//
// There is one display system per process. Every device shares the one screen and its current
// mode; devices differ in their identity and mode lists. Nothing here is thread safe: one thread
// drives the stand-in.
//
// How the stand-in behaves where DirectDraw leaves room:
// - Every dwSize must equal sizeof the structure as compiled (DDSURFACEDESC2 is 124 bytes on
//   32-bit x86 and 136 on x86-64; DDBLTFX 100 and 128; DDCAPS 380 on both).
// - Leaving exclusive mode (SetCooperativeLevel(DDSCL_NORMAL) or destroying the object) restores
//   the mode the object replaced with its first SetDisplayMode and loses its flip chain; so does
//   RestoreDisplayMode. Each real mode change posts WM_DISPLAYCHANGE to every window.
// - A DirectDraw object released to 0 while its surfaces or clippers live orphans them: calls on
//   them answer DDERR_INVALIDOBJECT and their last Release frees them.
// - Releasing a flip chain's front to 0 frees its implicit back buffers too, whatever references
//   GetAttachedSurface gave out. Back buffers start with no reference of their own.
// - Only one primary surface exists at a time, whichever object made it. Off-screen surfaces
//   always live in system memory (DDSCAPS_VIDEOMEMORY is refused with DDERR_OUTOFVIDEOMEMORY) and
//   are never lost; DDSD_PITCH and DDSD_LPSURFACE (caller memory) answer DDERR_UNSUPPORTED.
// - Blt converts no pixel formats (DDERR_INVALIDPIXELFORMAT) and knows no colour keys. Without a
//   clipper its destination must lie inside the surface (DDERR_INVALIDRECT); with one it is
//   clipped to the window's client area (nothing while the window is hidden or minimized) and to
//   the surface. Stretching samples the source pixel under each destination pixel's centre.
// - Lock takes one lock per surface; a second answers DDERR_SURFACEBUSY whatever the rectangles.
#pragma once

#include "ddraw.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace softdd {

struct Mode {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int refresh = 0;
};

inline bool operator==(const Mode& a, const Mode& b) {
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp && a.refresh == b.refresh;
}

struct DeviceConfig {
    bool hasGuid = false;
    GUID guid = {};
    std::string description;
    std::string name;
    std::vector<Mode> modes;
};

// Channel layouts in which the display shows its 16-bit and 32-bit modes; 24-bit modes are always
// packed with blue in byte 0. Each depth has a layout of its own, the first of its depth here being
// the default: 565 at 16 bits, 8888 (X, red, green, blue from the top byte down) at 32.
enum class Layout {
    Rgb565,      // red 0xF800, green 0x07E0, blue 0x001F
    Rgb555,      // red 0x7C00, green 0x03E0, blue 0x001F; bit 15 in no channel
    Bgr565,      // blue in the high bits: red 0x001F, green 0x07E0, blue 0xF800
    Rgb444,      // red 0x0F00, green 0x00F0, blue 0x000F; the top four bits in no channel
    Xrgb8888,    // red 0xFF0000, green 0xFF00, blue 0xFF
    Xbgr8888,    // red in the low byte: red 0xFF, green 0xFF00, blue 0xFF0000
    Xrgb2101010, // ten bits a channel: red 0x3FF00000, green 0xFFC00, blue 0x3FF
    Count
};

struct LayoutInfo {
    const char* name; // as the demo's --layout takes it: "565", "555", "bgr565", "444", "8888", ...
    int bpp;
    uint32_t masks[3]; // red, green, blue
};

// ---- the display system ------------------------------------------------------------------------

// Back to the default display system: one device without GUID ("Primary Display Driver",
// "display"), the default mode list (640x480, 800x600, 1024x768, 1280x1024, 1920x1080 at 16, 24
// and 32 bits, each at 60 and 75 Hz), desktop 1024x768x32 at 60 Hz, the default layouts. Windows,
// messages, scripts, the journal and the call counter are cleared. Objects still alive are
// forgotten: they no longer count as live and every later call on them answers
// DDERR_INVALIDOBJECT, but AddRef and Release still count among them and free them at zero.
SOFTDD_API void reset();

// Replaces the device list, in enumeration order. The first device is the primary display driver
// and is normally configured without GUID. An empty list leaves no devices.
SOFTDD_API void configureDevices(const std::vector<DeviceConfig>& devices);
SOFTDD_API const std::vector<DeviceConfig>& devices();
// The monitor handle that enumeration reports for a device, or null for an index out of range.
SOFTDD_API HMONITOR monitorOf(int deviceIndex);
// The index of the device a DirectDraw object was created on; -1 for an unknown object.
SOFTDD_API int deviceOf(const IDirectDraw7* directDraw);

// Sets the current desktop mode as configuration: no message is posted. Primary and flip-chain
// surfaces made in another mode become lost, as after any mode change.
SOFTDD_API void setDesktopMode(int width, int height, int bpp, int refresh = 60);
SOFTDD_API Mode currentMode();
// The layout's name, depth and masks; the first entry for a value out of range.
SOFTDD_API const LayoutInfo& layoutInfo(Layout layout);
// The layout of that name, or Layout::Count when there is none.
SOFTDD_API Layout layoutNamed(const std::string& name);
// Modes of the layout's depth are shown in it from now on: surfaces created afterwards and the
// screen. The other depths keep their layouts.
SOFTDD_API void setLayout(Layout layout);
// The layout of that depth's modes; Layout::Count for a depth that has no choice (24 bits).
SOFTDD_API Layout layoutAt(int bpp);

// Changes the display mode as another program would: the mode changes, primary and flip-chain
// surfaces become lost and WM_DISPLAYCHANGE is posted to every window. Returns false (and changes
// nothing) when the mode equals the one in force or the size or depth is not a supported one
// (size 1..8192, depth 16, 24 or 32); the mode need not be in any device's list.
SOFTDD_API bool changeDisplayModeExternally(int width, int height, int bpp);

// ---- windows -------------------------------------------------------------------------------------

struct WindowInfo {
    bool exists = false;
    int x = 0; // the client area's top-left corner on the desktop
    int y = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    bool visible = false;
    bool minimized = false;
    int showCalls = 0;    // every ShowWindow call on the window
    int restoreCalls = 0; // ShowWindow calls with SW_RESTORE
    int lastShowCommand = -1;
};

// A new window, visible and restored, whose client area starts at (x, y) on the desktop.
SOFTDD_API HWND createWindow(int x, int y, int clientWidth, int clientHeight);
SOFTDD_API bool moveWindow(HWND window, int x, int y);
SOFTDD_API bool resizeWindow(HWND window, int clientWidth, int clientHeight);
// Shows the window minimized (hidden from the screen); ShowWindow(SW_RESTORE) undoes it.
SOFTDD_API bool minimizeWindow(HWND window);
// The handle stays invalid afterwards; its pending messages are dropped.
SOFTDD_API bool destroyWindow(HWND window);
// exists is false for an unknown or destroyed window.
SOFTDD_API WindowInfo windowInfo(HWND window);

struct Message {
    HWND window = nullptr;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Takes the oldest message waiting for the window; false when there is none.
SOFTDD_API bool popMessage(HWND window, Message& message);
SOFTDD_API size_t pendingMessages(HWND window);
// Queues a message for message.window; false for an unknown window.
SOFTDD_API bool postMessage(const Message& message);

// ---- the desktop ---------------------------------------------------------------------------------

// Whether the display system draws a desktop of its own, as a window system does: a background
// over the whole desktop and, for every visible window that is not minimized, a frame (a title bar
// above the client area, a border around it) and a black client area. It is drawn into the desktop
// memory when it is switched on, when that memory is renewed (a mode change) and when a window
// appears, moves, changes size, is shown, minimized, restored or destroyed; what a primary surface
// writes stays until the next such event. Off after reset: the desktop memory then starts black
// and only surfaces write it.
SOFTDD_API void setDesktopDrawn(bool on);
SOFTDD_API bool desktopDrawn();

// The frame drawn around a client area whose top-left corner is at (x, y), of the given size.
struct FrameRect {
    int left, top, right, bottom; // half-open
};
constexpr int kFrameBorder = 4;       // left, right and bottom
constexpr int kFrameTitleHeight = 22; // above the client area, inside the top border
inline FrameRect frameAround(int x, int y, int clientWidth, int clientHeight) {
    return {x - kFrameBorder, y - kFrameTitleHeight - kFrameBorder, x + clientWidth + kFrameBorder,
            y + clientHeight + kFrameBorder};
}

// ---- the visible screen --------------------------------------------------------------------------

struct Screen {
    int width = 0;
    int height = 0;
    int bpp = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue
    std::vector<uint8_t> pixels;   // height rows of pitch bytes
    int pitch = 0;
};

// A copy of what the monitor shows: the front buffer of the flip chain while one exists in
// exclusive full screen, otherwise the desktop (the memory the windowed primary surface writes).
SOFTDD_API Screen readScreen();
// Converts to 8-bit red, green, blue per pixel, rows packed (width * 3 bytes). Channels narrower
// than 8 bits are widened by bit replication, so full intensity stays 255.
SOFTDD_API std::vector<uint8_t> toRgb8(const Screen& screen);
// A digest of what the monitor shows of the window: the whole flip chain front while one is shown,
// otherwise the part of the desktop under the window's client area. Equal pictures (same size,
// format and pixels) give equal digests; 0 for an unknown window.
SOFTDD_API uint64_t screenDigest(HWND window);

// ---- scripted results ----------------------------------------------------------------------------

enum class Method {
    DirectDrawEnumerateExA,
    DirectDrawCreateEx,
    QueryInterface,
    AddRef,
    Release,
    GetCaps,
    EnumDisplayModes,
    SetCooperativeLevel,
    SetDisplayMode,
    RestoreDisplayMode,
    CreateSurface,
    CreateClipper,
    Blt,
    BltFast,
    Flip,
    Lock,
    Unlock,
    Restore,
    GetAttachedSurface,
    GetSurfaceDesc,
    SetClipper,
    SetHWnd,
    ShowWindow,
    GetClientRect,
    ClientToScreen,
    GetPrivateProfileIntA,
    WritePrivateProfileStringA,
    Count
};

// The method's platform name, e.g. "Blt"; "?" for a value out of range.
SOFTDD_API const char* methodName(Method method);

// The next count calls of the method (only those on object when it is not null) answer code
// without doing anything else. Scripts of one method are used in the order they were given.
// Methods answering BOOL return FALSE for a failure code and TRUE otherwise, and
// GetPrivateProfileIntA answers its default; AddRef and Release cannot be scripted (they are
// journaled but always do their work).
SOFTDD_API void scriptResult(Method method, HRESULT code, int count = 1, const void* object = nullptr);
// The k-th journaled call from now (k = 1 is the next one) answers code as if scripted. A call
// landing on AddRef or Release is not affected.
SOFTDD_API void failCall(uint64_t k, HRESULT code);
// A dead driver: from the k-th journaled call from now on, every DirectDraw call (the two plain
// functions and every interface method) answers code, for good. AddRef and Release still do their
// work, and the Win32 window and settings calls are not affected. k = 0 ends it.
SOFTDD_API void failEveryCallFrom(uint64_t k, HRESULT code);
// Whether a method belongs to DirectDraw (not to the Win32 window or settings functions).
SOFTDD_API bool isDirectDrawMethod(Method method);
SOFTDD_API void clearScripts();

// ---- the journal ---------------------------------------------------------------------------------

// One call into the stand-in. Which fields carry what:
// - object: the interface called on (IDirectDraw7*, IDirectDrawSurface7*, IDirectDrawClipper*),
//   the window for ShowWindow, GetClientRect and ClientToScreen, null for plain functions.
// - other: the second object: Blt's and BltFast's source, SetClipper's clipper, Flip's target
//   override, SetCooperativeLevel's and SetHWnd's window, the object a Create call produced.
// - rect[0]/rect[1]: Blt's destination and source rectangles, BltFast's destination (x, y and
//   the source size) and source rectangle, Lock's rectangle, GetClientRect's answer; hasRect says
//   which were given (or, for GetClientRect, answered).
// - flags: the call's flag word (Blt, BltFast, Flip, Lock, SetCooperativeLevel, EnumDisplayModes,
//   DirectDrawEnumerateExA, CreateSurface's ddsCaps.dwCaps, ShowWindow's command).
// - fill: DDBLTFX::dwFillColor of a colour-fill Blt.
// - args: SetDisplayMode's width, height, depth and refresh rate; CreateSurface's dwFlags, width,
//   height and back-buffer count; ClientToScreen's point before and after; a profile call's
//   default (args[0]) and answer (args[1]).
// - section, key, value, path: the texts of the profile calls (value empty when null).
// - result: what the call answered (for BOOL calls TRUE or FALSE, for AddRef and Release the new
//   count, for GetPrivateProfileIntA the value read).
struct JournalEntry {
    Method method = Method::Count;
    const void* object = nullptr;
    const void* other = nullptr;
    bool hasRect[2] = {false, false};
    RECT rect[2] = {};
    DWORD flags = 0;
    DWORD fill = 0;
    int64_t args[4] = {0, 0, 0, 0};
    std::string section, key, value, path;
    HRESULT result = 0;
    bool scripted = false; // the result came from a script or failCall
};

// The journal keeps at most the last 2^20 entries: reaching that many drops the older half, so a
// long run does not grow without bound.
SOFTDD_API const std::vector<JournalEntry>& journal();
SOFTDD_API void clearJournal();
// While off, calls are counted (callCount, failCall) and scripts apply, but nothing is recorded.
// On after reset.
SOFTDD_API void setJournalEnabled(bool enabled);
// The number of journaled calls since the last reset (clearJournal does not change it).
SOFTDD_API uint64_t callCount();
// Entries in the journal for the method, only those on object when it is not null.
SOFTDD_API size_t countCalls(Method method, const void* object = nullptr);

// ---- the clock -----------------------------------------------------------------------------------

// From now on GetTickCount answers `start` plus the milliseconds advanced since, and every
// Sleep(0) advances the clock by stepPerYield instead of yielding (and Sleep(n) by n): a waiting loop then
// sees time pass exactly as a test chooses. Off after reset (the steady clock again).
SOFTDD_API void setTestClock(DWORD start, DWORD stepPerYield);
SOFTDD_API void advanceTestClock(DWORD milliseconds);
// Sleep(0) calls (yields) since the last reset.
SOFTDD_API uint64_t yieldCount();

// ---- live objects --------------------------------------------------------------------------------

struct LiveCounts {
    int directDraw = 0;
    int surfaces = 0; // implicit back buffers of a flip chain included
    int clippers = 0;
};

SOFTDD_API LiveCounts liveObjects();
// The reference count of a live interface without changing it; 0 for an unknown or freed object.
SOFTDD_API ULONG refCount(const IUnknown* object);
// Whether a live surface is lost; false for an unknown object.
SOFTDD_API bool surfaceLost(const IDirectDrawSurface7* surface);
// Whether a live surface is locked; false for an unknown object.
SOFTDD_API bool surfaceLocked(const IDirectDrawSurface7* surface);
// The cooperative-level flags last set on a live DirectDraw object; 0 when none or unknown.
SOFTDD_API DWORD cooperativeFlags(const IDirectDraw7* directDraw);

} // namespace softdd
