// gfxDirectDraw7: the process-wide DirectDraw 7 device state and the only code that creates,
// changes or destroys it. One set of static members per process, shared by the renderer and every
// bitmap, all of which derive from this class for access to the protected state.
//
// Invariants:
//  - every stored interface pointer owns one reference and is null when absent; _primaryBack is
//    the exception, it belongs to the flip chain of _primary and is never released by itself;
//  - the pixel-format members describe _backbuffer, and therefore every surface made by
//    s_createSurface (all are created in the display's format);
//  - _backbufferGeneration changes whenever _backbuffer is released or replaced, so that holders of
//    a cached back-buffer pointer or size can tell that theirs is stale.
#pragma once

#include "device/gfxPlatformApi.h"
#include "host/gfxExport.h"

#include <cstddef>
#include <cstdint>

// Brings the device state back to what a fresh process has: s_terminate, then every static member
// at its initial value, all but _backbufferGeneration, which only moves on. A host never needs it:
// after s_terminate the next start-up sets each member it reads before reading it (the counts
// before the lists are filled again, the level, the geometry and the pixel format with the new
// chain), while s_terminate itself keeps the counts, the geometry, the level and the format as
// they are. It is for what must start exactly as a fresh process does, such as each test case.
// Not exported: it belongs to the plug-in's own code.
void gfxRestoreInitialDeviceState();

class GFXDD7_API gfxDirectDraw7 {
    friend void gfxRestoreInitialDeviceState();

public:
    // One DirectDraw device as DirectDrawEnumerateExA listed it.
    struct _monitorInfo_s {
        GUID guid;             // not written for the device listed without a GUID
        char description[256]; // NUL-terminated, at most 255 characters kept
        char name[256];
        HMONITOR monitor;
    };
    // One display mode as EnumDisplayModes listed it (once per refresh rate).
    struct _displayModeInfo_s {
        uint32_t width;
        uint32_t height;
        uint32_t bpp;
    };

    // Defined out of line, so that the library exports them by name like the rest of the class.
    // There are no per-object fields: copying copies nothing.
    gfxDirectDraw7();
    gfxDirectDraw7(const gfxDirectDraw7& other);
    gfxDirectDraw7& operator=(const gfxDirectDraw7& other);
    virtual ~gfxDirectDraw7();
    // An instance deleted on its own returns its storage to memory category 0.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // ---- enumeration and device creation ----
    static bool s_enumMonitors();
    static bool s_createDirectDraw7(uint32_t monitorIndex);
    static bool s_getCaps();
    static bool s_enumDisplayModes();
    static bool s_testMode(int32_t width, int32_t height, int32_t bitsPerPixel);
    static int32_t s_getCount(IUnknown* object);

    // ---- cooperative level, display mode, surface chain ----
    static bool s_setCooperativeLevel(HWND window, bool fullscreen);
    static bool s_setDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel);
    static bool s_restoreDisplayMode();
    static bool s_createFlippingSurfaces(HWND window, int32_t backBufferCount);
    static bool s_createPrimaryWithBackbuffers(int32_t backBufferCount);
    static bool s_createPrimarySurface();
    // An off-screen surface in the display's format with one reference owned by the caller, or null.
    static IDirectDrawSurface7* s_createSurface(int32_t width, int32_t height, bool systemMemory);
    static bool s_createClipper(HWND window);
    static bool s_queryPixelFormat();
    static void s_adjustFlippingRect(HWND window);

    // ---- presenting and teardown ----
    static bool s_flipBackbuffer();
    static bool s_fullscreenShutdown();
    static bool s_terminate();

protected:
    // Logs the code's name and description with the context at level 2; returns the code.
    static HRESULT _reportError(HRESULT code, const char* context);

    // The end of a logged step, after its progress text was logged and its call made: the success
    // text, or the failure text and the report. Returns whether the call succeeded.
    static bool _finishStep(HRESULT result, const char* context);
    // The failure end of a logged step: the failure text and the report. Always false.
    static bool _failStep(HRESULT result, const char* context);
    // The result of a call that hands out an object: DD_OK without the object counts as
    // DDERR_GENERIC, so that no caller goes on through a null interface.
    static HRESULT _createdOrFailure(HRESULT result, const void* object);

    // Whether the surface chain is whole: the primary, the back buffer, and the flip chain's back
    // buffer in full screen or the attached clipper in windowed mode.
    static bool _chainComplete();

    // Unlocks a surface that the caller locked; returns what Unlock answered. A refusal is reported
    // with the context, and the Unlock is tried once more: a surface left locked would refuse every
    // later lock, blit and present of it (DDERR_SURFACEBUSY) for good.
    static HRESULT _unlockSurface(IDirectDrawSurface7* surface, const char* context);

    // Every DDSURFACEDESC2 handed to DirectDraw starts as this: all bytes 0, dwSize its size.
    static DDSURFACEDESC2 _zeroedSurfaceDesc();

    // Channel analysis of one mask: bits = set bits, shift = clear bits below the highest set bit
    // (the lowest set bit's position for a contiguous mask); a zero mask gives 0 and 0.
    static void _maskShiftAndBits(uint32_t mask, int32_t& shift, int32_t& bits);

    // The lost-surface rule: `call` is repeated at once while it answers DDERR_WASSTILLDRAWING; when
    // it answers DDERR_SURFACELOST the restore surface is restored once and Restore's result stands
    // (DD_OK: the operation counts as done, without repeating the call). Returns the final result;
    // the call site reports failures with its own context text and exceptions.
    //
    // A busy blitter or a pending flip is done within a few refreshes; a device still drawing after
    // the bound (_stillDrawingBoundMs) of repeats will not finish, and the host gets
    // DDERR_WASSTILLDRAWING as the call's failure instead of a thread that never comes back. Once
    // a call has given up so, the device counts as stuck: every later call that it answers with
    // DDERR_WASSTILLDRAWING gives up at once, until it answers anything else, so that a dead
    // device costs one call per operation rather than the bound per operation. Between tries the
    // processor goes to other threads (the one that is drawing, say) rather than round a spin.
    template <class Call>
    static HRESULT _underLostSurfaceRule(IDirectDrawSurface7* restoreSurface, Call&& call) {
        // The clock is read from the first "still drawing" on: a call that succeeds at once, the
        // case of nearly every blit of every frame, costs no clock reading.
        bool waiting = false;
        uint32_t start = 0;
        for (;;) {
            const HRESULT result = call();
            if (result != DDERR_WASSTILLDRAWING) {
                _stillDrawingStuck = false;
                return result == DDERR_SURFACELOST ? restoreSurface->Restore() : result;
            }
            if (_stillDrawingStuck) return result;
            if (!waiting) {
                waiting = true;
                start = _milliseconds();
            } else if (_milliseconds() - start > _stillDrawingBoundMs()) {
                // The clock counts whole milliseconds: one more than the bound is a whole bound.
                _stillDrawingStuck = true;
                return result;
            }
            _yieldProcessor();
        }
    }
    // How long the lost-surface rule repeats a call that is still drawing: two seconds, some hundred
    // times the longest wait a working device makes.
    static uint32_t _stillDrawingLimitMs;
    // The bound in force: _stillDrawingLimitMs, lowered by the environment variable
    // GFXDD7_STILL_DRAWING_BOUND_MS (decimal milliseconds) when it is set and well formed. The
    // variable is read once, at the first wait; it can only shorten the wait.
    static uint32_t _stillDrawingBoundMs();
    // The variable's value as milliseconds: 1 to 9 decimal digits and nothing else; UINT32_MAX
    // (no bound of its own) for anything else.
    static uint32_t _boundFromText(const char* text);
    // Whether the variable was read, and what it gave (UINT32_MAX: nothing).
    static bool _stillDrawingEnvironmentRead;
    static uint32_t _stillDrawingEnvironmentMs;
    // Whether the last call under the rule gave up at the bound, with no other answer since.
    static bool _stillDrawingStuck;
    // A steady clock in milliseconds, wrapping at 2^32 (differences stay right across the wrap).
    static uint32_t _milliseconds();
    // Gives the rest of the time slice to any other thread that is ready to run.
    static void _yieldProcessor();

    static BOOL WINAPI s_enumDirectDrawEnumCountCb(GUID* guid, LPSTR description, LPSTR name, LPVOID context,
                                                   HMONITOR monitor);
    static BOOL WINAPI s_enumDirectDrawEnumCb(GUID* guid, LPSTR description, LPSTR name, LPVOID context,
                                              HMONITOR monitor);
    static HRESULT WINAPI s_enumDisplayModesCountCb(LPDDSURFACEDESC2 desc, LPVOID context);
    static HRESULT WINAPI s_enumDisplayModesCb(LPDDSURFACEDESC2 desc, LPVOID context);

    // ---- device objects ----
    static IDirectDraw7* _ddraw;
    static IDirectDrawSurface7* _primary;
    static IDirectDrawSurface7* _primaryBack;
    static IDirectDrawSurface7* _backbuffer;
    static IDirectDrawClipper* _clipper;

    // ---- presentation geometry and mode ----
    static RECT _wndRect;
    static uint32_t _winWidth;
    static uint32_t _winHeight;
    static int32_t
        _coopFlags; // 0x13 full screen, 0x8 windowed: bit 0x1 full screen active, 0x10 mode may be set

    // ---- pixel format of _backbuffer ----
    static int32_t _bitsPerPixel;
    static uint32_t _redBitMask;
    static uint32_t _grnBitMask;
    static uint32_t _bluBitMask;
    static int32_t _redBits;
    static int32_t _grnBits;
    static int32_t _bluBits;
    static int32_t _redShift;
    static int32_t _grnShift;
    static int32_t _bluShift;
    static uint32_t _backbufferPitch;

    // ---- capabilities ----
    static DDCAPS _driverCaps;
    static DDCAPS _helCaps;

    // ---- enumeration lists (memory category 2) ----
    static _monitorInfo_s* _monitors;
    static uint32_t _monitorCount;
    static _displayModeInfo_s* _displayModes;
    static uint32_t _displayModeCount;
    static uint32_t _sysSurfaceMemory;

    // Bumped whenever _backbuffer is released or replaced.
    static uint32_t _backbufferGeneration;

private:
    // Records the arrays can hold, as their counting passes sized them; the filling passes never
    // store beyond these.
    static uint32_t _monitorCapacity;
    static uint32_t _displayModeCapacity;
    // Return a list to the memory manager; its pointer and capacity go back to empty.
    static void _freeMonitors();
    static void _freeDisplayModes();
};
