// ddprobe: asks the system's DirectDraw 7 the questions the plug-in's behaviour depends on and prints
// the answers (result codes, mode lists, refresh rates, reference counts, pitches, pixel formats,
// lost surfaces, display-change messages), so that the software stand-in can be held against them.
// Exit code 0 when every step ran, whatever the answers were.
#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <cstring>

namespace {

// Pairs a result code with the text of its macro name. The table below is built from these, and
// codeName searches it.
struct CodeName {
    HRESULT code;
    const char* name;
};

// The # operator takes its argument before macro expansion, so CODE(DD_OK) becomes the value of
// DD_OK beside the text "DD_OK". Writing each name once keeps the value and its text from drifting
// apart.
#define CODE(c)                                                                                              \
    { c, #c }
// The order matters only where two names share a value: the search runs from the top, so the
// earlier name would be the one printed.
const CodeName kCodes[] = {
    CODE(DD_OK),
    CODE(DD_FALSE),
    CODE(DDERR_GENERIC),
    CODE(DDERR_UNSUPPORTED),
    CODE(DDERR_INVALIDPARAMS),
    CODE(DDERR_OUTOFMEMORY),
    CODE(DDERR_NOTINITIALIZED),
    CODE(DDERR_INVALIDCAPS),
    CODE(DDERR_INVALIDMODE),
    CODE(DDERR_INVALIDOBJECT),
    CODE(DDERR_INVALIDPIXELFORMAT),
    CODE(DDERR_INVALIDRECT),
    CODE(DDERR_NOCLIPLIST),
    CODE(DDERR_NOCOOPERATIVELEVELSET),
    CODE(DDERR_NOEXCLUSIVEMODE),
    CODE(DDERR_NOFLIPHW),
    CODE(DDERR_NOTFOUND),
    CODE(DDERR_OUTOFVIDEOMEMORY),
    CODE(DDERR_SURFACEBUSY),
    CODE(DDERR_SURFACELOST),
    CODE(DDERR_SURFACENOTATTACHED),
    CODE(DDERR_UNSUPPORTEDMODE),
    CODE(DDERR_WASSTILLDRAWING),
    CODE(DDERR_PRIMARYSURFACEALREADYEXISTS),
    CODE(DDERR_NOCLIPPERATTACHED),
    CODE(DDERR_NOHWND),
    CODE(DDERR_HWNDALREADYSET),
    CODE(DDERR_BLTFASTCANTCLIP),
    CODE(DDERR_EXCLUSIVEMODEALREADYSET),
    CODE(DDERR_NOTFLIPPABLE),
    CODE(DDERR_NOTLOCKED),
    CODE(DDERR_WRONGMODE),
    CODE(DDERR_INVALIDSURFACETYPE),
    CODE(DDERR_NOBLTHW),
    CODE(DDERR_LOCKEDSURFACES),
    CODE(DDERR_CANTLOCKSURFACE),
};
#undef CODE

// Returns "?" for a code that is not in the table. The caller prints the number as well, so an
// unlisted answer can still be looked up.
const char* codeName(HRESULT code) {
    for (const CodeName& entry : kCodes)
        if (entry.code == code) return entry.name;
    return "?";
}

// The probed call is usually written as an argument, so it has finished before this runs: lines
// printed by its callbacks, or by windowProc during the call, stand above its result line. The
// flush keeps the answers so far if a later call crashes or hangs.
void report(const char* what, HRESULT code) {
    std::printf("%-52s %s (0x%08lx)\n", what, codeName(code), static_cast<unsigned long>(code));
    std::fflush(stdout);
}

// Counts up for the whole run and is never reset. windowProc adds to it and pump works with
// differences.
int g_displayChanges = 0;

// For a display change, wParam holds the new depth and the low and high words of lParam the new
// width and height. Windows can also call this from inside another call that is delivering a sent
// message, not only from the loop in pump.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DISPLAYCHANGE) {
        ++g_displayChanges;
        std::printf("  WM_DISPLAYCHANGE (%s) %dx%dx%d\n", InSendMessage() ? "sent" : "posted",
                    static_cast<int>(LOWORD(lParam)), static_cast<int>(HIWORD(lParam)),
                    static_cast<int>(wParam));
        std::fflush(stdout);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Gives the display change time to arrive and counts the messages handled while it runs. One
// delivered to windowProc during the DirectDraw call before it has already printed its own line
// and is not part of this count.
void pump(const char* after) {
    const int before = g_displayChanges;
    MSG msg;
    // Five rounds of 20 ms make at least 100 ms of waiting, and each new round picks up what was
    // posted during the sleep before it. What arrives in the last sleep waits for the next pump.
    for (int round = 0; round < 5; ++round) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);
    }
    std::printf("  display-change messages after %s: %d\n", after, g_displayChanges - before);
    std::fflush(stdout);
}

// DirectDrawEnumerateExA calls this once per device. A null guid marks the primary display driver,
// so only its presence is printed. Returning DDENUMRET_OK asks for the next device.
BOOL WINAPI enumDevice(GUID* guid, LPSTR description, LPSTR name, LPVOID, HMONITOR monitor) {
    std::printf("  device guid=%s description=\"%s\" name=\"%s\" monitor=%p\n", guid ? "set" : "null",
                description, name, static_cast<void*>(monitor));
    return DDENUMRET_OK;
}

// The context that probeModeLists hands to enumMode: a running total, and whether each mode gets a
// line of its own.
struct ModeCount {
    int modes;
    bool print;
};

// The context must point to a ModeCount that lives until EnumDisplayModes returns. DDENUMRET_OK
// keeps the enumeration going; any early stop would make the total too small.
HRESULT WINAPI enumMode(LPDDSURFACEDESC2 desc, LPVOID context) {
    ModeCount* count = static_cast<ModeCount*>(context);
    ++count->modes;
    if (count->print)
        std::printf("  mode %lux%lux%lu @%lu flags=0x%lx pitch=%ld\n", desc->dwWidth, desc->dwHeight,
                    desc->ddpfPixelFormat.dwRGBBitCount, desc->dwRefreshRate, desc->dwFlags, desc->lPitch);
    return DDENUMRET_OK;
}

// Needs a surface that exists. All fields are printed whether or not the surface filled them in:
// the zeroed structure makes unset ones read 0, and the printed flags tell which are valid.
void describe(const char* what, IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    // DirectDraw recognises the structure by its size, so dwSize has to be set before the call.
    desc.dwSize = sizeof desc;
    const HRESULT result = surface->GetSurfaceDesc(&desc);
    if (result != DD_OK) {
        report(what, result);
        return;
    }
    std::printf(
        "  %s: %lux%lu pitch=%ld bpp=%lu masks r=%04lx g=%04lx b=%04lx a=%lx pfflags=0x%lx caps=0x%lx "
        "flags=0x%lx backbuffers=%lu\n",
        what, desc.dwWidth, desc.dwHeight, desc.lPitch, desc.ddpfPixelFormat.dwRGBBitCount,
        desc.ddpfPixelFormat.dwRBitMask, desc.ddpfPixelFormat.dwGBitMask, desc.ddpfPixelFormat.dwBBitMask,
        desc.ddpfPixelFormat.dwRGBAlphaBitMask, desc.ddpfPixelFormat.dwFlags, desc.ddsCaps.dwCaps,
        desc.dwFlags, desc.dwBackBufferCount);
    std::fflush(stdout);
}

// Reads a reference count without changing it, as COM offers no direct query. With two references
// held, AddRef makes three and Release returns two. The caller must hold a reference itself, or
// the Release would destroy the object.
ULONG countOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The caller owns the returned surface; it is null when creation failed. A memory of 0 leaves the
// choice between video and system memory to DirectDraw.
IDirectDrawSurface7* createOffscreen(IDirectDraw7* ddraw, DWORD width, DWORD height, DWORD memory) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // No pixel format is given, so the surface takes that of the display mode in force. The same
    // call therefore makes surfaces of different depths before and after a mode change, which the
    // later steps rely on.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
    IDirectDrawSurface7* surface = nullptr;
    report("CreateSurface(offscreen)", ddraw->CreateSurface(&desc, &surface, nullptr));
    return surface;
}

// Locks and unlocks at once, since only the result and the address matter. The address passed out
// may be compared with another but not read or written through, as the lock is gone by then. It is
// null when the lock failed.
HRESULT lockRect(IDirectDrawSurface7* surface, LONG left, LONG top, LONG right, LONG bottom, void** bits) {
    RECT rect = {left, top, right, bottom};
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    const HRESULT result = surface->Lock(&rect, &desc, DDLOCK_WAIT, nullptr);
    if (bits) *bits = result == DD_OK ? desc.lpSurface : nullptr;
    // DirectDraw 7 matches an unlock to its lock by rectangle, so the same one is passed. A failed
    // lock must not be unlocked.
    if (result == DD_OK) surface->Unlock(&rect);
    return result;
}

// A null rectangle fills the whole surface. The colour is a raw pixel in the surface's own format,
// not a COLORREF: full red is 0xf800 at 16 bits (565) but 0x00ff0000 at 32. DDBLT_WAIT retries
// while the blitter is busy.
HRESULT fill(IDirectDrawSurface7* surface, RECT* rect, DWORD colour) {
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    return surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// Returns the raw pixel in the surface's format, or 0xdeadbeef when the lock fails, which no
// 16-bit pixel can equal. The position is not checked, so it must lie inside the surface.
DWORD readPixel(IDirectDrawSurface7* surface, LONG x, LONG y) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return 0xdeadbeef;
    // Rows are lPitch bytes apart, which can be more than the width times the pixel size.
    const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + y * desc.lPitch;
    DWORD value = 0;
    // Copies only the bytes of one pixel into the zeroed value: at 16 bits, x = 136 starts at byte
    // 272 and two bytes fill the low half.
    std::memcpy(&value, row + x * (desc.ddpfPixelFormat.dwRGBBitCount / 8),
                desc.ddpfPixelFormat.dwRGBBitCount / 8);
    surface->Unlock(nullptr);
    return value;
}

// Reads through GDI what the desktop shows, for comparison with what readPixel finds in the
// surface. The result has red in the low byte, so full red is 0x0000ff here.
COLORREF screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return colour;
}

// What the probe's steps share: the window, the DirectDraw object and the surfaces made so far.
struct Probe {
    HWND window = nullptr;
    // The client area's top left corner in desktop coordinates. Blits to the windowed primary need
    // it, as that surface covers the whole desktop.
    POINT origin = {0, 0};
    IDirectDraw7* ddraw = nullptr;
    // First the windowed primary, later the front of the flip chain. It is null between the two.
    IDirectDrawSurface7* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    // Made in the desktop's format during the windowed steps and kept to the end, so it still has
    // that format after the switch to 16 bits.
    IDirectDrawSurface7* offscreen = nullptr;
    IDirectDrawSurface7* small = nullptr;
    // Belongs to the flip chain and is held here without a reference. It is valid until the
    // chain's primary is released, and must not be released itself.
    IDirectDrawSurface7* back = nullptr;
    IDirectDrawSurface7* off16 = nullptr;
    // Set by the windowed blits and used again by the same blit after the mode change, so that the
    // two results can be compared.
    RECT destination = {0, 0, 0, 0};
};

void printDesktop(const char* label) {
    std::printf("%s %dx%d, %d bits\n", label, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                GetDeviceCaps(GetDC(nullptr), BITSPIXEL));
}

// These sizes go into the dwSize fields. DDSURFACEDESC2 and DDBLTFX hold pointers, so theirs
// differ between the 32-bit and 64-bit builds.
void printBuildAndSizes() {
    std::printf("ddprobe: %d-bit build\n", static_cast<int>(sizeof(void*) * 8));
    std::printf("sizes: DDSURFACEDESC2=%u DDCAPS=%u DDBLTFX=%u\n",
                static_cast<unsigned>(sizeof(DDSURFACEDESC2)), static_cast<unsigned>(sizeof(DDCAPS)),
                static_cast<unsigned>(sizeof(DDBLTFX)));
}

// A 640x480 client area at (40, 30), shown, with its place on the desktop printed.
void openWindow(HWND& window, POINT& origin) {
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ddprobe";
    RegisterClassA(&windowClass);
    RECT frame = {0, 0, 640, 480};
    // Grows the wanted client size to the size with borders and title. Left and top become
    // negative, so the outer width is right minus left: with 8-pixel borders, 648 - (-8) = 656.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowA("ddprobe", "ddprobe", WS_OVERLAPPEDWINDOW, 40, 30, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // Handles the messages of creation and showing first, so the client area is measured where the
    // window has settled. The 40, 30 above places the outer frame, not the client area.
    pump("window creation");
    RECT client;
    GetClientRect(window, &client);
    origin = {0, 0};
    ClientToScreen(window, &origin);
    std::printf("window client %ldx%ld at %ld,%ld\n", client.right, client.bottom, origin.x, origin.y);
}

void probeDeviceEnumeration() {
    report("DirectDrawEnumerateExA(attached|detached)",
           DirectDrawEnumerateExA(enumDevice, nullptr,
                                  DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES));
    report("DirectDrawEnumerateExA(0)", DirectDrawEnumerateExA(enumDevice, nullptr, 0));
}

IDirectDraw7* createDirectDraw() {
    IDirectDraw7* ddraw = nullptr;
    report("DirectDrawCreateEx(null)",
           DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&ddraw), IID_IDirectDraw7, nullptr));
    if (!ddraw) return nullptr;
    // Taken in a statement of its own, since the order in which printf's arguments are evaluated
    // is unspecified. With one reference held, the line reads 2 and then 1.
    const ULONG added = ddraw->AddRef();
    std::printf("  AddRef=%lu Release=%lu\n", added, ddraw->Release());
    return ddraw;
}

void probeCaps(IDirectDraw7* ddraw) {
    DDCAPS driverCaps, helCaps;
    std::memset(&driverCaps, 0, sizeof driverCaps);
    std::memset(&helCaps, 0, sizeof helCaps);
    // GetCaps checks the size of both structures, so both are set before the call.
    driverCaps.dwSize = helCaps.dwSize = sizeof(DDCAPS);
    report("GetCaps(driver, hel)", ddraw->GetCaps(&driverCaps, &helCaps));
    std::printf("  driver caps=0x%08lx caps2=0x%08lx vidmem total=%lu free=%lu; hel caps=0x%08lx\n",
                driverCaps.dwCaps, driverCaps.dwCaps2, driverCaps.dwVidMemTotal, driverCaps.dwVidMemFree,
                helCaps.dwCaps);
    DDCAPS badCaps;
    std::memset(&badCaps, 0, sizeof badCaps);
    // Too small for a DDCAPS, to see whether a wrong size is refused and with which code.
    badCaps.dwSize = 12;
    report("GetCaps(dwSize=12)", ddraw->GetCaps(&badCaps, nullptr));
}

void probeModeLists(IDirectDraw7* ddraw) {
    // With DDEDM_REFRESHRATES, modes that differ only in their rate are listed one by one; without
    // it they are merged. The difference between the two totals shows how many were.
    ModeCount all = {0, true};
    report("EnumDisplayModes(DDEDM_REFRESHRATES)",
           ddraw->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &all, enumMode));
    std::printf("  %d modes with refresh rates\n", all.modes);
    ModeCount plain = {0, false};
    report("EnumDisplayModes(0)", ddraw->EnumDisplayModes(0, nullptr, &plain, enumMode));
    std::printf("  %d modes without\n", plain.modes);
}

// SetDisplayMode before any cooperative level and in the windowed level.
void probeModeSetsOutsideExclusiveMode(IDirectDraw7* ddraw, HWND window) {
    // A refresh rate of 0 leaves the rate to the driver. Each attempt is followed by a restore,
    // whether it succeeded or not, so that the next one starts from the desktop's mode.
    report("SetDisplayMode before any cooperative level", ddraw->SetDisplayMode(640, 480, 16, 0, 0));
    pump("SetDisplayMode before any cooperative level");
    report("RestoreDisplayMode", ddraw->RestoreDisplayMode());
    pump("RestoreDisplayMode");

    // This level also stays in force for the windowed steps that follow: CreateSurface fails until
    // a cooperative level has been set.
    report("SetCooperativeLevel(DDSCL_NORMAL)", ddraw->SetCooperativeLevel(window, DDSCL_NORMAL));
    report("SetDisplayMode(640,480,16) in DDSCL_NORMAL", ddraw->SetDisplayMode(640, 480, 16, 0, 0));
    pump("SetDisplayMode in DDSCL_NORMAL");
    report("RestoreDisplayMode", ddraw->RestoreDisplayMode());
    pump("RestoreDisplayMode");
}

void createWindowedPrimaryAndClipper(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    HWND window = probe.window;
    IDirectDrawSurface7*& primary = probe.primary;
    IDirectDrawClipper*& clipper = probe.clipper;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // Neither width nor height is given: a primary surface takes both from the display mode.
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    report("CreateSurface(primary) windowed", ddraw->CreateSurface(&desc, &primary, nullptr));
    describe("primary", primary);
    std::printf("  counts: ddraw=%lu primary=%lu\n", countOf(ddraw), countOf(primary));
    // Asks for another primary while the first is held. If one is granted it is released at once,
    // so probe.primary stays the one in use.
    IDirectDrawSurface7* second = nullptr;
    report("CreateSurface(second primary)", ddraw->CreateSurface(&desc, &second, nullptr));
    if (second) second->Release();

    report("CreateClipper", ddraw->CreateClipper(0, &clipper, nullptr));
    std::printf("  counts: ddraw=%lu clipper=%lu\n", countOf(ddraw), countOf(clipper));
    report("Clipper SetHWnd", clipper->SetHWnd(0, window));
    report("primary SetClipper", primary->SetClipper(clipper));
    // Compared with the count printed before, this shows whether the primary took its own
    // reference to the clipper.
    std::printf("  counts after SetClipper: clipper=%lu\n", countOf(clipper));
}

void createOffscreens(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    IDirectDrawSurface7*& offscreen = probe.offscreen;
    // At 32 bits, 101 pixels take 404 bytes, which is not a multiple of 8, so the pitch shows
    // whether rows are padded.
    offscreen = createOffscreen(ddraw, 101, 37, DDSCAPS_SYSTEMMEMORY);
    describe("offscreen 101x37 system memory", offscreen);
    std::printf("  counts: ddraw=%lu offscreen=%lu\n", countOf(ddraw), countOf(offscreen));
    IDirectDrawSurface7* video = createOffscreen(ddraw, 101, 37, 0);
    if (video) {
        describe("offscreen 101x37 no memory flag", video);
        video->Release();
    }
}

// Lock rectangles inside, outside, empty and inverted, and locks and unlocks out of turn.
void probeLocks(IDirectDrawSurface7* offscreen) {
    void* whole = nullptr;
    void* inner = nullptr;
    report("Lock(whole)", lockRect(offscreen, 0, 0, 101, 37, &whole));
    report("Lock(3,2,10,9)", lockRect(offscreen, 3, 2, 10, 9, &inner));
    DDSURFACEDESC2 offDesc;
    std::memset(&offDesc, 0, sizeof offDesc);
    offDesc.dwSize = sizeof offDesc;
    offscreen->GetSurfaceDesc(&offDesc);
    // With a 32-bit format and a pitch of 404, the pixel at (3, 2) should lie 2 * 404 + 3 * 4 =
    // 820 bytes after the first. The two addresses come from separate locks, so both must have
    // succeeded.
    if (whole && inner)
        std::printf("  inner offset=%ld expected=%ld\n",
                    static_cast<long>(static_cast<BYTE*>(inner) - static_cast<BYTE*>(whole)),
                    2 * offDesc.lPitch + 3 * static_cast<long>(offDesc.ddpfPixelFormat.dwRGBBitCount / 8));
    // Right and bottom are exclusive: 101 and 37 still fit the surface, while 102 and 38 reach one
    // pixel too far.
    report("Lock(right beyond width)", lockRect(offscreen, 0, 0, 102, 37, nullptr));
    report("Lock(bottom beyond height)", lockRect(offscreen, 0, 0, 101, 38, nullptr));
    report("Lock(negative left)", lockRect(offscreen, -1, 0, 10, 10, nullptr));
    report("Lock(empty)", lockRect(offscreen, 5, 5, 5, 9, nullptr));
    report("Lock(inverted)", lockRect(offscreen, 9, 5, 5, 9, nullptr));
    // Calls Lock directly, because lockRect would unlock again before the second attempt can meet
    // a locked surface.
    report("Lock(null rect)", offscreen->Lock(nullptr, &offDesc, DDLOCK_WAIT, nullptr));
    report("Lock again while locked", offscreen->Lock(nullptr, &offDesc, DDLOCK_WAIT, nullptr));
    report("Unlock", offscreen->Unlock(nullptr));
    report("Unlock when not locked", offscreen->Unlock(nullptr));
}

// Fills, clipped and stretched blits to the primary, BltFast inside and beyond its surfaces.
void probeWindowedBlits(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    IDirectDrawSurface7* primary = probe.primary;
    IDirectDrawSurface7* offscreen = probe.offscreen;
    const POINT origin = probe.origin;
    RECT& destination = probe.destination;
    IDirectDrawSurface7*& small = probe.small;
    report("Blt colour fill offscreen", fill(offscreen, nullptr, 0x00ff8040));
    RECT fillPart = {10, 10, 20, 20};
    report("Blt colour fill part", fill(offscreen, &fillPart, 0x000000ff));
    // Reaches past both the right edge (120 > 101) and the bottom (40 > 37). The offscreen surface
    // has no clipper that could trim it.
    RECT outside = {90, 30, 120, 40};
    report("Blt colour fill rect outside", fill(offscreen, &outside, 0));
    // Exactly 101x37, the size of the source, so nothing is stretched and source pixels can be
    // found again by their offset from (5, 5).
    destination = {origin.x + 5, origin.y + 5, origin.x + 106, origin.y + 42};
    report("Blt offscreen -> primary (clipper)",
           primary->Blt(&destination, offscreen, nullptr, DDBLT_WAIT, nullptr));
    // Client (6, 6) shows source pixel (1, 1), from the first fill, and (15, 15) shows source (10,
    // 10), the first pixel of the second fill. On a 32-bit desktop that is 0x00ff8040 and
    // 0x000000ff.
    std::printf("  primary pixel at client (6,6)=0x%08lx (10+5,10+5)=0x%08lx\n",
                readPixel(primary, origin.x + 6, origin.y + 6),
                readPixel(primary, origin.x + 15, origin.y + 15));
    // Lets the blit reach the screen before GDI reads it. The same two colours should then appear
    // with red and blue exchanged: 0x4080ff and 0xff0000.
    Sleep(100);
    std::printf("  screen DC pixel there: 0x%06lx 0x%06lx (COLORREF, red low)\n",
                screenPixel(origin.x + 6, origin.y + 6), screenPixel(origin.x + 15, origin.y + 15));
    RECT stretch = {origin.x + 200, origin.y + 100, origin.x + 402, origin.y + 174};
    report("Blt stretch x2", primary->Blt(&stretch, offscreen, nullptr, DDBLT_WAIT, nullptr));
    RECT offDesktop = {-50, -50, 50, 50};
    report("Blt partly off the desktop (clipper)",
           primary->Blt(&offDesktop, offscreen, nullptr, DDBLT_WAIT, nullptr));
    // BltFast does no clipping, so this asks whether it refuses a destination that has a clipper
    // attached.
    report("BltFast primary (clipper attached)",
           primary->BltFast(origin.x, origin.y, offscreen, nullptr, DDBLTFAST_WAIT));
    small = createOffscreen(ddraw, 16, 16, DDSCAPS_SYSTEMMEMORY);
    RECT wholeSmall = {0, 0, 16, 16};
    report("BltFast inside", offscreen->BltFast(2, 3, small, &wholeSmall, DDBLTFAST_WAIT));
    // The 16 pixels from 95 end at 111, past the width of 101.
    report("BltFast beyond destination", offscreen->BltFast(95, 3, small, &wholeSmall, DDBLTFAST_WAIT));
    RECT tooBig = {0, 0, 17, 16};
    report("BltFast source rect beyond source", offscreen->BltFast(2, 3, small, &tooBig, DDBLTFAST_WAIT));
    report("Flip primary windowed", primary->Flip(nullptr, DDFLIP_WAIT));
}

// The windowed primary after the switch to exclusive mode and a mode change; released at the end.
void probeOldPrimaryInExclusiveMode(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    HWND window = probe.window;
    IDirectDrawSurface7*& primary = probe.primary;
    IDirectDrawSurface7* offscreen = probe.offscreen;
    IDirectDrawClipper* clipper = probe.clipper;
    RECT& destination = probe.destination;
    report("SetCooperativeLevel(FULLSCREEN|EXCLUSIVE)",
           ddraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
    pump("SetCooperativeLevel(FULLSCREEN|EXCLUSIVE)");
    report("old primary Blt after exclusive", fill(primary, nullptr, 0));
    // This mode stays set for the steps that follow: the flip chain and the second offscreen
    // surface are created in it and take its 16-bit format.
    report("SetDisplayMode(640,480,16)", ddraw->SetDisplayMode(640, 480, 16, 0, 0));
    pump("SetDisplayMode(640,480,16)");
    printDesktop("desktop now");
    report("old primary Blt after mode change", fill(primary, nullptr, 0));
    report("old primary IsLost", primary->IsLost());
    report("old primary Blt from offscreen",
           primary->Blt(&destination, offscreen, nullptr, DDBLT_WAIT, nullptr));
    report("old primary Lock", lockRect(primary, 0, 0, 4, 4, nullptr));
    // The surface was created in the desktop's mode, so this asks whether it can be restored in a
    // different one.
    report("old primary Restore in new mode", primary->Restore());
    report("system-memory offscreen IsLost", offscreen->IsLost());
    report("system-memory offscreen Blt", fill(offscreen, nullptr, 0));
    report("old clipper SetHWnd again", clipper->SetHWnd(0, window));
    // Detaches the clipper so that the surface gives up its reference. The probe keeps its own
    // until the end.
    primary->SetClipper(nullptr);
    std::printf("  release old primary -> %lu\n", primary->Release());
    // createFlipChain recognises failure by a null primary, so the old pointer must not be left
    // here.
    primary = nullptr;
}

// A primary with one back buffer; false when there is none.
bool createFlipChain(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    IDirectDrawSurface7*& primary = probe.primary;
    IDirectDrawSurface7*& back = probe.back;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    // A back buffer count is accepted only for a surface that is both complex and flippable.
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    report("CreateSurface(flip chain, 1 back buffer)", ddraw->CreateSurface(&desc, &primary, nullptr));
    if (!primary) return false;
    describe("chain front", primary);
    DDSCAPS2 backCaps;
    std::memset(&backCaps, 0, sizeof backCaps);
    backCaps.dwCaps = DDSCAPS_BACKBUFFER;
    report("GetAttachedSurface(BACKBUFFER)", primary->GetAttachedSurface(&backCaps, &back));
    describe("chain back", back);
    std::printf("  counts: ddraw=%lu front=%lu back=%lu\n", countOf(ddraw), countOf(primary), countOf(back));
    // GetAttachedSurface added a reference. Once it is given back, the chain alone keeps the back
    // buffer alive, and the pointer stays usable for as long as the chain does.
    back->Release();
    std::printf("  back count after one Release=%lu\n", countOf(back));
    return true;
}

void probeFlipsAt16Bits(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    IDirectDrawSurface7* primary = probe.primary;
    IDirectDrawSurface7* back = probe.back;
    IDirectDrawSurface7* offscreen = probe.offscreen;
    IDirectDrawSurface7*& off16 = probe.off16;
    // Created after the switch to 16 bits, so unlike the first offscreen surface it matches the
    // chain's format. A row is 33 * 2 = 66 bytes, which again shows any padding.
    off16 = createOffscreen(ddraw, 33, 7, DDSCAPS_SYSTEMMEMORY);
    describe("offscreen 33x7 at 16 bits", off16);
    // Needs a change of format as well as a stretch from 101x37 to the full back buffer.
    report("old 32-bit offscreen Blt into 16-bit back",
           back->Blt(nullptr, offscreen, nullptr, DDBLT_WAIT, nullptr));
    report("Blt colour fill back (0xf800)", fill(back, nullptr, 0xf800));
    // Flip exchanges the memory behind the surfaces, not the pointers: primary still names the
    // front, which should now read 0xf800, and back names what was the front before.
    report("Flip(null, DDFLIP_WAIT)", primary->Flip(nullptr, DDFLIP_WAIT));
    std::printf("  front pixel (0,0)=0x%04lx back pixel=0x%04lx\n", readPixel(primary, 0, 0),
                readPixel(back, 0, 0));
    report("Flip back buffer itself", back->Flip(nullptr, DDFLIP_WAIT));
    // How the 16-bit pixels reach the 24-bit X screen: the low and high ends of each field.
    const WORD samples[] = {0x0000, 0x0841, 0x1082, 0x8410, 0x7bef, 0xf800, 0x07e0, 0x001f, 0xffff};
    // One 16-pixel square per sample, side by side; the last covers x 128 to 143. Among the
    // samples, 0x0841 is red 1, green 2, blue 1, and 0x8410 is red 16, green 32, blue 16.
    for (int i = 0; i < 9; ++i) {
        RECT cell = {i * 16, 0, i * 16 + 16, 16};
        fill(back, &cell, samples[i]);
    }
    report("Flip(16-bit samples)", primary->Flip(nullptr, DDFLIP_WAIT));
    Sleep(100);
    // Reads the middle of each square, away from its neighbours: sample 8 is read at x = 136.
    for (int i = 0; i < 9; ++i)
        std::printf("  565 0x%04x -> front 0x%04lx, screen DC 0x%06lx\n", samples[i],
                    readPixel(primary, i * 16 + 8, 8), screenPixel(i * 16 + 8, 8));
}

// The chain when the mode is set again, changed, and set back: lost, and restored in its own mode.
void probeModeChangesUnderTheChain(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    IDirectDrawSurface7* primary = probe.primary;
    IDirectDrawSurface7* back = probe.back;
    IDirectDrawSurface7* off16 = probe.off16;
    report("SetDisplayMode(640,480,16) again (same mode)", ddraw->SetDisplayMode(640, 480, 16, 0, 0));
    pump("SetDisplayMode of the mode in force");
    report("chain Flip after same-mode set", primary->Flip(nullptr, DDFLIP_WAIT));

    report("SetDisplayMode(800,600,32)", ddraw->SetDisplayMode(800, 600, 32, 0, 0));
    pump("SetDisplayMode(800,600,32)");
    report("chain Flip after mode change", primary->Flip(nullptr, DDFLIP_WAIT));
    report("back Blt after mode change", fill(back, nullptr, 0));
    report("back Lock after mode change", lockRect(back, 0, 0, 4, 4, nullptr));
    // The chain was created for 640x480 at 16 bits, and the display is now asked to be in another
    // mode.
    report("chain Restore in other mode", primary->Restore());
    // Asks whether a surface in system memory is lost by a mode change at all.
    report("16-bit offscreen IsLost", off16->IsLost());
    report("SetDisplayMode(640,480,16) back", ddraw->SetDisplayMode(640, 480, 16, 0, 0));
    pump("SetDisplayMode(640,480,16) back");
    // Restoring the front restores the whole chain, so back needs no call of its own. Restore
    // brings back the memory but not the picture in it.
    report("chain Restore in its own mode", primary->Restore());
    report("chain Flip after Restore", primary->Flip(nullptr, DDFLIP_WAIT));
}

// Another depth, a size that is not listed, and refresh rates that are and are not.
void probeUnusualModes(IDirectDraw7* ddraw) {
    // These modes are set one after another with no restore between them, so each starts from
    // whatever the one before left in force.
    report("SetDisplayMode(640,480,24)", ddraw->SetDisplayMode(640, 480, 24, 0, 0));
    pump("SetDisplayMode(640,480,24)");
    report("SetDisplayMode(641,480,16) (not listed)", ddraw->SetDisplayMode(641, 480, 16, 0, 0));
    pump("SetDisplayMode(641,480,16)");
    report("SetDisplayMode(640,480,16,refresh 60)", ddraw->SetDisplayMode(640, 480, 16, 60, 0));
    pump("SetDisplayMode(640,480,16,60)");
    report("SetDisplayMode(640,480,16,refresh 59)", ddraw->SetDisplayMode(640, 480, 16, 59, 0));
    pump("SetDisplayMode(640,480,16,59)");
}

// A mode change made by another program than DirectDraw, and the chain afterwards.
void probeOutsideDisplayChange(IDirectDrawSurface7* primary) {
    DEVMODEA devMode;
    std::memset(&devMode, 0, sizeof devMode);
    devMode.dmSize = sizeof devMode;
    devMode.dmPelsWidth = 800;
    devMode.dmPelsHeight = 600;
    devMode.dmBitsPerPel = 32;
    // Only the members named here are looked at, so the refresh rate is left to the system.
    devMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // The result is a DISP_CHANGE code and not an HRESULT, so it is printed as a number instead of
    // going through report. CDS_FULLSCREEN makes the change temporary, without storing it as the
    // user's setting.
    std::printf(
        "%-52s %ld\n", "outside ChangeDisplaySettingsExA(800,600,32)",
        static_cast<long>(ChangeDisplaySettingsExA(nullptr, &devMode, nullptr, CDS_FULLSCREEN, nullptr)));
    pump("outside display change");
    report("chain Flip after outside change", primary->Flip(nullptr, DDFLIP_WAIT));
    report("chain Restore after outside change", primary->Restore());
}

void probeLeavingExclusiveMode(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    HWND window = probe.window;
    IDirectDrawSurface7* primary = probe.primary;
    report("RestoreDisplayMode", ddraw->RestoreDisplayMode());
    pump("RestoreDisplayMode");
    printDesktop("desktop now");
    // By now there should be nothing left to undo; the answer and the message count show how a
    // needless restore behaves.
    report("RestoreDisplayMode again", ddraw->RestoreDisplayMode());
    pump("RestoreDisplayMode again");
    report("SetCooperativeLevel(DDSCL_NORMAL)", ddraw->SetCooperativeLevel(window, DDSCL_NORMAL));
    pump("SetCooperativeLevel(DDSCL_NORMAL)");
    report("chain Flip in DDSCL_NORMAL", primary->Flip(nullptr, DDFLIP_WAIT));

    // Leaving exclusive mode without RestoreDisplayMode: does the level change restore the mode?
    report("SetCooperativeLevel(FULLSCREEN|EXCLUSIVE) again",
           ddraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
    report("SetDisplayMode(800,600,16)", ddraw->SetDisplayMode(800, 600, 16, 0, 0));
    pump("SetDisplayMode(800,600,16)");
    report("SetCooperativeLevel(DDSCL_NORMAL) without restore",
           ddraw->SetCooperativeLevel(window, DDSCL_NORMAL));
    pump("SetCooperativeLevel(DDSCL_NORMAL) without restore");
    printDesktop("desktop now");
    // Puts the desktop's mode back before the program ends, in case the change of level did not.
    report("RestoreDisplayMode", ddraw->RestoreDisplayMode());
    pump("RestoreDisplayMode");
}

void releaseEverything(Probe& probe) {
    IDirectDraw7* ddraw = probe.ddraw;
    IDirectDrawSurface7* small = probe.small;
    IDirectDrawSurface7* off16 = probe.off16;
    IDirectDrawSurface7* offscreen = probe.offscreen;
    IDirectDrawSurface7* primary = probe.primary;
    IDirectDrawClipper* clipper = probe.clipper;
    // One statement per release: argument evaluation order is unspecified.
    const ULONG smallCount = small->Release();
    const ULONG off16Count = off16->Release();
    // Surfaces go before the DirectDraw object that made them. The back buffer has no release of
    // its own, since it goes with the chain's front.
    const ULONG offscreenCount = offscreen->Release();
    const ULONG chainCount = primary->Release();
    std::printf("releases: small=%lu off16=%lu offscreen=%lu chain=%lu; ddraw count then %lu\n", smallCount,
                off16Count, offscreenCount, chainCount, countOf(ddraw));
    const ULONG clipperCount = clipper->Release();
    std::printf("releases: clipper=%lu ddraw=%lu\n", clipperCount, ddraw->Release());
    // Comes last because both the clipper and the cooperative level refer to this window.
    DestroyWindow(probe.window);
}

} // namespace

// The order is fixed: each step starts from the cooperative level, display mode and surfaces that
// the earlier ones left. A failing answer is only printed; the exit code is 1 just when there is
// no DirectDraw object or no flip chain to go on with.
int main() {
    printBuildAndSizes();
    Probe probe;
    openWindow(probe.window, probe.origin);
    printDesktop("desktop");
    probeDeviceEnumeration();
    probe.ddraw = createDirectDraw();
    if (!probe.ddraw) return 1;
    probeCaps(probe.ddraw);
    probeModeLists(probe.ddraw);
    probeModeSetsOutsideExclusiveMode(probe.ddraw, probe.window);
    createWindowedPrimaryAndClipper(probe);
    createOffscreens(probe);
    probeLocks(probe.offscreen);
    probeWindowedBlits(probe);
    probeOldPrimaryInExclusiveMode(probe);
    if (!createFlipChain(probe)) return 1;
    probeFlipsAt16Bits(probe);
    probeModeChangesUnderTheChain(probe);
    probeUnusualModes(probe.ddraw);
    probeOutsideDisplayChange(probe.primary);
    probeLeavingExclusiveMode(probe);
    releaseEverything(probe);
    return 0;
}
