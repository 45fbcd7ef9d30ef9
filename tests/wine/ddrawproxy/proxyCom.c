/* ddraw.dll, the proxy: loads the system's own DirectDraw under another name (GFXDDPROXY_REAL,
 * default wddraw.dll, beside the program), and hands the plug-in wrappers of IDirectDraw7,
 * IDirectDrawSurface7 and IDirectDrawClipper whose tables forward every method to the real object,
 * numbered and perhaps failed by proxyCore.c. Interface arguments are unwrapped on the way in and
 * interfaces handed out are wrapped, one wrapper per real object, so that the plug-in's comparisons
 * of interface pointers hold. Wrappers are never freed: a process makes a few dozen objects, and a
 * wrapper outliving its object is only a few bytes. The enumeration callbacks of EnumSurfaces,
 * EnumAttachedSurfaces and EnumOverlayZOrders and the batch of BltBatch, which the plug-in never
 * uses, see the real surfaces.
 *
 * The layouts below are the interfaces' slot orders and the one structure the proxy reads itself
 * (a surface description, to find the primary and to read a picture). */
#include "proxyCore.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#if defined(__i386__)
#define PX_CALL __attribute__((stdcall))
#else
#define PX_CALL
#endif

typedef long PxResult;
#define PX_OK 0L
#define PX_DDERR_GENERIC ((PxResult)0x80004005L)
#define PX_DDERR_NOTFOUND ((PxResult)0x887600FFL)
#define PX_CAPS_PRIMARY 0x200u
#define PX_LOCK_WAIT 0x1u
#define PX_LOCK_READONLY 0x10u
#define PX_LOCK_NOSYSLOCK 0x800u

/* A surface description, as the system lays it out (124 bytes on 32-bit x86, 136 on x86-64). */
typedef struct PxSurfaceDesc {
    DWORD size, flags, height, width;
    LONG pitch;
    DWORD backBufferCount, refreshRate, alphaBitDepth, reserved;
    void* surface;
    DWORD colourKeys[8];
    DWORD formatSize, formatFlags, fourCC, bitCount, masks[4];
    DWORD caps[4];
    DWORD textureStage;
} PxSurfaceDesc;
_Static_assert(sizeof(PxSurfaceDesc) == (sizeof(void*) == 4 ? 124 : 136), "surface description layout");

typedef struct PxGuid {
    unsigned char bytes[16];
} PxGuid;
/* IDirectDraw7, IDirectDrawSurface7, IDirectDrawClipper, in memory order. */
static const PxGuid kIids[3] = {
    {{0xc0, 0x5e, 0xe6, 0x15, 0x9c, 0x3b, 0xd2, 0x11, 0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}},
    {{0x80, 0x5a, 0x67, 0x06, 0x9b, 0x3b, 0xd2, 0x11, 0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}},
    {{0x85, 0xdb, 0x14, 0x6c, 0x33, 0xa7, 0xce, 0x11, 0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}},
};

enum Kind { kDirectDraw, kSurface, kClipper };

typedef struct Wrap {
    void* const* vtbl; /* first, as in every interface */
    void* real;
    int kind;
    int primary;   /* made with the primary-surface capability */
    int chainBack; /* the back buffer of a primary's flip chain */
    uint64_t pending; /* the picture blitted into a chain back buffer, shown by the next flip */
    unsigned pendingWidth, pendingHeight, pendingBits;
    struct Wrap* next;
} Wrap;

static void* const kDirectDrawTable[30];
static void* const kSurfaceTable[49];
static void* const kClipperTable[9];
static Wrap* s_wraps;

static Wrap* wrap(void* real, int kind) {
    Wrap* w;
    if (!real) return NULL;
    for (w = s_wraps; w; w = w->next)
        if (w->real == real && w->kind == kind) return w;
    w = (Wrap*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *w);
    if (!w) return NULL;
    w->vtbl = kind == kDirectDraw ? kDirectDrawTable : kind == kSurface ? kSurfaceTable : kClipperTable;
    w->real = real;
    w->kind = kind;
    w->next = s_wraps;
    s_wraps = w;
    return w;
}

static void* unwrap(void* p) {
    return p ? ((Wrap*)p)->real : NULL;
}

#define SLOT(w, i) ((*(void* const* const*)(w)->real)[i])

/* ---- generic forwarders: every argument a machine word -------------------------------------- */
#define PX_A0
#define PX_A1 , UINT_PTR a1
#define PX_A2 PX_A1, UINT_PTR a2
#define PX_A3 PX_A2, UINT_PTR a3
#define PX_A4 PX_A3, UINT_PTR a4
#define PX_A5 PX_A4, UINT_PTR a5
#define PX_T0
#define PX_T1 , UINT_PTR
#define PX_T2 PX_T1, UINT_PTR
#define PX_T3 PX_T2, UINT_PTR
#define PX_T4 PX_T3, UINT_PTR
#define PX_T5 PX_T4, UINT_PTR
#define PX_P0
#define PX_P1 , a1
#define PX_P2 PX_P1, a2
#define PX_P3 PX_P2, a3
#define PX_P4 PX_P3, a4
#define PX_P5 PX_P4, a5
#define PX_W0
#define PX_W1 , a[1]
#define PX_W2 PX_W1, a[2]
#define PX_W3 PX_W2, a[3]
#define PX_W4 PX_W3, a[4]
#define PX_W5 PX_W4, a[5]

#define REAL_CALL(self, slot, n) ((PxResult(PX_CALL*)(void* PX_T##n))SLOT(self, slot))

/* The opening and closing of every method but AddRef and Release: numbered, perhaps failed (with
 * its interface out-argument cleared, as a failing call leaves it), and logged. */
#define ENTER(name, out)                                                                         \
    unsigned long k;                                                                             \
    int32_t code;                                                                                \
    PxResult hr;                                                                                 \
    if (px_enter(name, 1, &k, &code)) {                                                          \
        if (out) *(void**)(out) = NULL;                                                          \
        px_leave(k, name, code, 1);                                                              \
        return code;                                                                             \
    }
#define LEAVE(name)                                                                              \
    px_leave(k, name, hr, 0);                                                                    \
    return hr

/* A forwarder whose argument number `in` (counted from 1; 0 for none) is one of our wrappers, handed
 * on as the real object it wraps, and whose argument number `out` (0 for none) receives an
 * interface, handed back wrapped as a `kind`. */
#define FORWARD_WRAPPING(ifc, slot, name, n, in, out, kind)                                      \
    static PxResult PX_CALL ifc##_##name(Wrap* self PX_A##n) {                                   \
        UINT_PTR a[6] = {0 PX_P##n};                                                             \
        ENTER(#name, (out) ? (void**)a[out] : NULL)                                              \
        if (in) a[in] = (UINT_PTR)unwrap((void*)a[in]);                                          \
        hr = REAL_CALL(self, slot, n)(self->real PX_W##n);                                       \
        if (hr == PX_OK && (out) && a[out]) *(void**)a[out] = wrap(*(void**)a[out], kind);       \
        LEAVE(#name);                                                                            \
    }
/* A forwarder that passes every argument on as it came. */
#define FORWARD(ifc, slot, name, n) FORWARD_WRAPPING(ifc, slot, name, n, 0, 0, 0)

/* ---- IUnknown, for all three --------------------------------------------------------------- */
static PxResult PX_CALL Unknown_QueryInterface(Wrap* self, const PxGuid* iid, void** object) {
    int i;
    ENTER("QueryInterface", object)
    hr = ((PxResult(PX_CALL*)(void*, const PxGuid*, void**))SLOT(self, 0))(self->real, iid, object);
    if (hr == PX_OK && object && *object)
        for (i = 0; i < 3; ++i)
            if (memcmp(iid, &kIids[i], sizeof *iid) == 0) *object = wrap(*object, i);
    LEAVE("QueryInterface");
}

/* AddRef and Release: numbered and logged, never failed (they answer counts, not codes). */
#define COUNTING(slot, name)                                                                     \
    static ULONG PX_CALL Unknown_##name(Wrap* self) {                                            \
        unsigned long k;                                                                         \
        int32_t code;                                                                            \
        ULONG count;                                                                             \
        px_enter(#name, 0, &k, &code);                                                           \
        count = ((ULONG(PX_CALL*)(void*))SLOT(self, slot))(self->real);                          \
        px_leave(k, #name, (int32_t)count, 0);                                                   \
        return count;                                                                            \
    }
COUNTING(1, AddRef)
COUNTING(2, Release)

/* ---- IDirectDraw7 ---------------------------------------------------------------------------- */
FORWARD(DD, 3, Compact, 0)
FORWARD_WRAPPING(DD, 4, CreateClipper, 3, 0, 2, kClipper)
FORWARD(DD, 5, CreatePalette, 4)
static PxResult PX_CALL DD_CreateSurface(Wrap* self, PxSurfaceDesc* desc, void** surface, void* outer) {
    ENTER("CreateSurface", surface)
    hr = ((PxResult(PX_CALL*)(void*, PxSurfaceDesc*, void**, void*))SLOT(self, 6))(self->real, desc, surface,
                                                                                 outer);
    if (hr == PX_OK && surface && *surface) {
        Wrap* w = wrap(*surface, kSurface);
        if (w) {
            w->primary = desc && (desc->caps[0] & PX_CAPS_PRIMARY) != 0;
            w->chainBack = 0;
        }
        *surface = w;
    }
    LEAVE("CreateSurface");
}
FORWARD_WRAPPING(DD, 7, DuplicateSurface, 2, 1, 2, kSurface)
FORWARD(DD, 8, EnumDisplayModes, 4)
FORWARD(DD, 9, EnumSurfaces, 4)
FORWARD(DD, 10, FlipToGDISurface, 0)
FORWARD(DD, 11, GetCaps, 2)
FORWARD(DD, 12, GetDisplayMode, 1)
FORWARD(DD, 13, GetFourCCCodes, 2)
FORWARD_WRAPPING(DD, 14, GetGDISurface, 1, 0, 1, kSurface)
FORWARD(DD, 15, GetMonitorFrequency, 1)
FORWARD(DD, 16, GetScanLine, 1)
FORWARD(DD, 17, GetVerticalBlankStatus, 1)
FORWARD(DD, 18, Initialize, 1)
FORWARD(DD, 19, RestoreDisplayMode, 0)
FORWARD(DD, 20, SetCooperativeLevel, 2)
FORWARD(DD, 21, SetDisplayMode, 5)
FORWARD(DD, 22, WaitForVerticalBlank, 2)
FORWARD(DD, 23, GetAvailableVidMem, 3)
FORWARD_WRAPPING(DD, 24, GetSurfaceFromDC, 2, 0, 2, kSurface)
FORWARD(DD, 25, RestoreAllSurfaces, 0)
FORWARD(DD, 26, TestCooperativeLevel, 0)
FORWARD(DD, 27, GetDeviceIdentifier, 2)
FORWARD(DD, 28, StartModeTest, 3)
FORWARD(DD, 29, EvaluateMode, 2)

static void* const kDirectDrawTable[30] = {
    Unknown_QueryInterface, Unknown_AddRef,          Unknown_Release,     DD_Compact,
    DD_CreateClipper,       DD_CreatePalette,        DD_CreateSurface,    DD_DuplicateSurface,
    DD_EnumDisplayModes,    DD_EnumSurfaces,         DD_FlipToGDISurface, DD_GetCaps,
    DD_GetDisplayMode,      DD_GetFourCCCodes,       DD_GetGDISurface,    DD_GetMonitorFrequency,
    DD_GetScanLine,         DD_GetVerticalBlankStatus, DD_Initialize,     DD_RestoreDisplayMode,
    DD_SetCooperativeLevel, DD_SetDisplayMode,       DD_WaitForVerticalBlank, DD_GetAvailableVidMem,
    DD_GetSurfaceFromDC,    DD_RestoreAllSurfaces,   DD_TestCooperativeLevel, DD_GetDeviceIdentifier,
    DD_StartModeTest,       DD_EvaluateMode,
};

/* ---- IDirectDrawSurface7 --------------------------------------------------------------------- */

/* The picture a surface holds, read through the real object (neither numbered nor failed); 0 when
 * it cannot be read. */
static uint64_t picture(Wrap* surface, unsigned* width, unsigned* height, unsigned* bits) {
    PxSurfaceDesc desc;
    uint64_t digest = 0;
    memset(&desc, 0, sizeof desc);
    desc.size = sizeof desc;
    *width = *height = *bits = 0;
    if (((PxResult(PX_CALL*)(void*, RECT*, PxSurfaceDesc*, DWORD, HANDLE))SLOT(surface, 25))(
            surface->real, NULL, &desc, PX_LOCK_WAIT | PX_LOCK_READONLY | PX_LOCK_NOSYSLOCK, NULL) != PX_OK)
        return 0;
    if (desc.surface && desc.formatSize) {
        *width = desc.width;
        *height = desc.height;
        *bits = desc.bitCount;
        digest = px_digest((const unsigned char*)desc.surface, desc.pitch, desc.width, desc.height,
                           (desc.bitCount + 7) / 8);
    }
    ((PxResult(PX_CALL*)(void*, RECT*))SLOT(surface, 32))(surface->real, NULL);
    return digest;
}

FORWARD_WRAPPING(Surface, 3, AddAttachedSurface, 1, 1, 0, 0)
FORWARD(Surface, 4, AddOverlayDirtyRect, 1)
/* A blit into the primary is a windowed present; one into the flip chain's back buffer is the
 * picture the next flip shows. */
static PxResult PX_CALL Surface_Blt(Wrap* self, RECT* destRect, Wrap* source, RECT* sourceRect, DWORD flags,
                                    void* fx) {
    ENTER("Blt", (void**)NULL)
    hr = ((PxResult(PX_CALL*)(void*, RECT*, void*, RECT*, DWORD, void*))SLOT(self, 5))(
        self->real, destRect, unwrap(source), sourceRect, flags, fx);
    if (hr == PX_OK && source && (self->primary || self->chainBack)) {
        unsigned w, h, b;
        const uint64_t digest = picture(source, &w, &h, &b);
        if (self->primary) {
            px_leave(k, "Blt", hr, 0);
            px_present(k, digest, w, h, b);
            return hr;
        }
        self->pending = digest;
        self->pendingWidth = w;
        self->pendingHeight = h;
        self->pendingBits = b;
    }
    LEAVE("Blt");
}
FORWARD(Surface, 6, BltBatch, 3)
FORWARD_WRAPPING(Surface, 7, BltFast, 5, 3, 0, 0)
FORWARD_WRAPPING(Surface, 8, DeleteAttachedSurface, 2, 2, 0, 0)
FORWARD(Surface, 9, EnumAttachedSurfaces, 2)
FORWARD(Surface, 10, EnumOverlayZOrders, 3)
static PxResult PX_CALL Surface_Flip(Wrap* self, Wrap* target, DWORD flags) {
    ENTER("Flip", (void**)NULL)
    hr = ((PxResult(PX_CALL*)(void*, void*, DWORD))SLOT(self, 11))(self->real, unwrap(target), flags);
    if (hr == PX_OK && self->primary) {
        Wrap* back;
        for (back = s_wraps; back; back = back->next)
            if (back->chainBack && (target == NULL || back == target)) break;
        px_leave(k, "Flip", hr, 0);
        if (back)
            px_present(k, back->pending, back->pendingWidth, back->pendingHeight, back->pendingBits);
        else
            px_present(k, 0, 0, 0, 0);
        return hr;
    }
    LEAVE("Flip");
}
static PxResult PX_CALL Surface_GetAttachedSurface(Wrap* self, void* caps, void** attached) {
    ENTER("GetAttachedSurface", attached)
    hr = ((PxResult(PX_CALL*)(void*, void*, void**))SLOT(self, 12))(self->real, caps, attached);
    if (hr == PX_OK && attached && *attached) {
        Wrap* w = wrap(*attached, kSurface);
        /* Only one chain is alive at a time: the back buffer of an earlier one is one no more. */
        Wrap* other;
        for (other = s_wraps; other; other = other->next)
            if (other != w) other->chainBack = 0;
        if (w) {
            w->chainBack = self->primary;
            w->primary = 0;
        }
        *attached = w;
    }
    LEAVE("GetAttachedSurface");
}
FORWARD(Surface, 13, GetBltStatus, 1)
FORWARD(Surface, 14, GetCaps, 1)
FORWARD_WRAPPING(Surface, 15, GetClipper, 1, 0, 1, kClipper)
FORWARD(Surface, 16, GetColorKey, 2)
FORWARD(Surface, 17, GetDC, 1)
FORWARD(Surface, 18, GetFlipStatus, 1)
FORWARD(Surface, 19, GetOverlayPosition, 2)
FORWARD(Surface, 20, GetPalette, 1)
FORWARD(Surface, 21, GetPixelFormat, 1)
FORWARD(Surface, 22, GetSurfaceDesc, 1)
FORWARD(Surface, 23, Initialize, 2)
FORWARD(Surface, 24, IsLost, 0)
FORWARD(Surface, 25, Lock, 4)
FORWARD(Surface, 26, ReleaseDC, 1)
FORWARD(Surface, 27, Restore, 0)
FORWARD_WRAPPING(Surface, 28, SetClipper, 1, 1, 0, 0)
FORWARD(Surface, 29, SetColorKey, 2)
FORWARD(Surface, 30, SetOverlayPosition, 2)
FORWARD(Surface, 31, SetPalette, 1)
FORWARD(Surface, 32, Unlock, 1)
FORWARD_WRAPPING(Surface, 33, UpdateOverlay, 5, 2, 0, 0)
FORWARD(Surface, 34, UpdateOverlayDisplay, 1)
FORWARD_WRAPPING(Surface, 35, UpdateOverlayZOrder, 2, 2, 0, 0)
FORWARD_WRAPPING(Surface, 36, GetDDInterface, 1, 0, 1, kDirectDraw)
FORWARD(Surface, 37, PageLock, 1)
FORWARD(Surface, 38, PageUnlock, 1)
FORWARD(Surface, 39, SetSurfaceDesc, 2)
FORWARD(Surface, 40, SetPrivateData, 4)
FORWARD(Surface, 41, GetPrivateData, 3)
FORWARD(Surface, 42, FreePrivateData, 1)
FORWARD(Surface, 43, GetUniquenessValue, 1)
FORWARD(Surface, 44, ChangeUniquenessValue, 0)
FORWARD(Surface, 45, SetPriority, 1)
FORWARD(Surface, 46, GetPriority, 1)
FORWARD(Surface, 47, SetLOD, 1)
FORWARD(Surface, 48, GetLOD, 1)

static void* const kSurfaceTable[49] = {
    Unknown_QueryInterface,       Unknown_AddRef,
    Unknown_Release,              Surface_AddAttachedSurface,
    Surface_AddOverlayDirtyRect,  Surface_Blt,
    Surface_BltBatch,             Surface_BltFast,
    Surface_DeleteAttachedSurface, Surface_EnumAttachedSurfaces,
    Surface_EnumOverlayZOrders,   Surface_Flip,
    Surface_GetAttachedSurface,   Surface_GetBltStatus,
    Surface_GetCaps,              Surface_GetClipper,
    Surface_GetColorKey,          Surface_GetDC,
    Surface_GetFlipStatus,        Surface_GetOverlayPosition,
    Surface_GetPalette,           Surface_GetPixelFormat,
    Surface_GetSurfaceDesc,       Surface_Initialize,
    Surface_IsLost,               Surface_Lock,
    Surface_ReleaseDC,            Surface_Restore,
    Surface_SetClipper,           Surface_SetColorKey,
    Surface_SetOverlayPosition,   Surface_SetPalette,
    Surface_Unlock,               Surface_UpdateOverlay,
    Surface_UpdateOverlayDisplay, Surface_UpdateOverlayZOrder,
    Surface_GetDDInterface,       Surface_PageLock,
    Surface_PageUnlock,           Surface_SetSurfaceDesc,
    Surface_SetPrivateData,       Surface_GetPrivateData,
    Surface_FreePrivateData,      Surface_GetUniquenessValue,
    Surface_ChangeUniquenessValue, Surface_SetPriority,
    Surface_GetPriority,          Surface_SetLOD,
    Surface_GetLOD,
};

/* ---- IDirectDrawClipper ---------------------------------------------------------------------- */
FORWARD(Clipper, 3, GetClipList, 3)
FORWARD(Clipper, 4, GetHWnd, 1)
FORWARD(Clipper, 5, Initialize, 2)
FORWARD(Clipper, 6, IsClipListChanged, 1)
FORWARD(Clipper, 7, SetClipList, 2)
FORWARD(Clipper, 8, SetHWnd, 2)

static void* const kClipperTable[9] = {
    Unknown_QueryInterface, Unknown_AddRef,        Unknown_Release,         Clipper_GetClipList, Clipper_GetHWnd,
    Clipper_Initialize,     Clipper_IsClipListChanged, Clipper_SetClipList, Clipper_SetHWnd,
};

/* ---- crashes ----------------------------------------------------------------------------------- */

/* The file name of the module holding an address, without its folder; "?" outside every module. */
static const char* moduleOf(const void* address, char* name, DWORD size) {
    HMODULE module;
    char path[MAX_PATH];
    const char* base;
    DWORD n;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)address, &module) ||
        (n = GetModuleFileNameA(module, path, sizeof path)) == 0 || n >= sizeof path)
        return "?";
    base = strrchr(path, '\\');
    base = base ? base + 1 : path;
    lstrcpynA(name, base, (int)size);
    return name;
}

/* A module of the program's own (the host, the plug-in): one beside the program, not the
 * system's. */
static int programModule(const void* address) {
    HMODULE module, exe = GetModuleHandleA(NULL), self = NULL;
    char path[MAX_PATH], exePath[MAX_PATH], *slash;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)programModule, &self);
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)address, &module) ||
        module == self || !GetModuleFileNameA(module, path, sizeof path) ||
        !GetModuleFileNameA(exe, exePath, sizeof exePath))
        return 0;
    if ((slash = strrchr(exePath, '\\')) != NULL) slash[1] = 0;
    return _strnicmp(path, exePath, strlen(exePath)) == 0 && !strchr(path + strlen(exePath), '\\') &&
           _stricmp(path + strlen(exePath), "wddraw.dll") != 0;
}

/* Notes the first fault of the kinds that end a program, where it happened and which of the
 * program's own modules (the host, the plug-in) is the nearest caller on the stack; then lets the
 * program's handlers, if any, have it. */
static LONG CALLBACK crashNote(EXCEPTION_POINTERS* e) {
    static LONG noted;
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    char where[MAX_PATH], caller[MAX_PATH], line[3 * MAX_PATH];
    const UINT_PTR* sp;
    const UINT_PTR* top;
    MEMORY_BASIC_INFORMATION stack;
    const char* from = "?";
    int i;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
        code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    if (InterlockedExchange(&noted, 1)) return EXCEPTION_CONTINUE_SEARCH;
#if defined(__i386__)
    sp = (const UINT_PTR*)e->ContextRecord->Esp;
#else
    sp = (const UINT_PTR*)e->ContextRecord->Rsp;
#endif
    /* The stack above the fault is readable up to the end of the region holding it. */
    top = VirtualQuery(sp, &stack, sizeof stack) ? (const UINT_PTR*)((const char*)stack.BaseAddress + stack.RegionSize)
                                                 : sp;
    if (programModule(e->ExceptionRecord->ExceptionAddress))
        from = moduleOf(e->ExceptionRecord->ExceptionAddress, caller, sizeof caller);
    else
        for (i = 0; i < 512 && sp + i < top; ++i)
            if (programModule((const void*)sp[i])) {
                from = moduleOf((const void*)sp[i], caller, sizeof caller);
                break;
            }
    snprintf(line, sizeof line, "crash 0x%08lx at %p in %s, called from %s", (unsigned long)code,
             e->ExceptionRecord->ExceptionAddress, moduleOf(e->ExceptionRecord->ExceptionAddress, where, sizeof where),
             from);
    px_note(line);
    return EXCEPTION_CONTINUE_SEARCH;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) AddVectoredExceptionHandler(1, crashNote);
    return TRUE;
}

/* ---- the two plain functions ----------------------------------------------------------------- */
static FARPROC realFunction(const char* name) {
    static HMODULE real;
    if (!real) {
        char file[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("GFXDDPROXY_REAL", file, sizeof file);
        real = LoadLibraryA(n > 0 && n < sizeof file ? file : "wddraw.dll");
        if (!real) {
            fprintf(stderr, "ddraw proxy: cannot load the system's DirectDraw (error %lu)\n", GetLastError());
            return NULL;
        }
    }
    return GetProcAddress(real, name);
}

__declspec(dllexport) PxResult PX_CALL DirectDrawEnumerateExA(void* callback, void* context, DWORD flags) {
    FARPROC f;
    ENTER("DirectDrawEnumerateExA", (void**)NULL)
    f = realFunction("DirectDrawEnumerateExA");
    hr = f ? ((PxResult(PX_CALL*)(void*, void*, DWORD))f)(callback, context, flags) : PX_DDERR_NOTFOUND;
    LEAVE("DirectDrawEnumerateExA");
}

__declspec(dllexport) PxResult PX_CALL DirectDrawCreateEx(void* guid, void** directDraw, const PxGuid* iid,
                                                          void* outer) {
    FARPROC f;
    ENTER("DirectDrawCreateEx", directDraw)
    f = realFunction("DirectDrawCreateEx");
    hr = f ? ((PxResult(PX_CALL*)(void*, void**, const PxGuid*, void*))f)(guid, directDraw, iid, outer)
           : PX_DDERR_NOTFOUND;
    if (hr == PX_OK && directDraw && iid && memcmp(iid, &kIids[kDirectDraw], sizeof *iid) == 0)
        *directDraw = wrap(*directDraw, kDirectDraw);
    LEAVE("DirectDrawCreateEx");
}
