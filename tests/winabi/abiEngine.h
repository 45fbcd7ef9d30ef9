/* The binary-interface check: a host engine written in C, so that no C++ compiler's choices can
 * hide a difference between the plug-in and a host built by the platform's own compiler. The host
 * classes are plain structures laid out as the host's headers lay them out; every call between
 * host and plug-in goes through a table of function pointers at the slot numbers of the host's
 * interfaces, with the platform compiler's member calling convention (thiscall on 32-bit x86:
 * the object in ECX, the arguments on the stack, popped by the callee; the one convention of
 * x86-64, the object as first argument). engine.dll exports its part under the decorated names
 * that such a host has, as derived from host/ (scripts/wine/host-names); the few extras the check
 * program needs are plain C exports. */
#pragma once

#include <windows.h>

#include <stdint.h>

#if defined(__i386__)
#define ABI_THISCALL __attribute__((thiscall))
#else
#define ABI_THISCALL
#endif

#if defined(ABI_ENGINE_BUILDING)
#define ABI_ENGINE_API __declspec(dllexport)
#else
#define ABI_ENGINE_API __declspec(dllimport)
#endif

/* The slot tables, as numbers. */
enum {
    kRendererDelete = 0,
    kRendererInitialize = 1,
    kRendererShutdown = 2,
    kRendererSetFullscreen = 3,
    kRendererDisplayChanged = 4,
    kRendererExtDisplayChanged = 5,
    kRendererBeginFrame = 6,
    kRendererEndFrame = 7,
    kRendererRenderFrame = 8,
    kRendererCreateBitmap = 9,
    kRendererClearFrame = 10,
    kRendererMoveWindow = 11,
    kRendererRegisterThread = 12,
    kRendererUnregisterThread = 13,
    kRendererDrawLine = 14,
    kRendererDrawPoint = 15,
    kRendererSuspend = 16,
    kRendererSuspendRenderer = 17,
    kRendererGetScreen = 18,
    kRendererIsHWRenderer = 19,
    kRendererSlots = 20
};

enum {
    kBitmapDelete = 0,
    kBitmapUnload = 1,
    kBitmapClone = 2,
    kBitmapReload = 3,
    kBitmapLoad = 4,
    kBitmapSetupAlphaTest = 5,
    kBitmapAlphaTest = 6,
    kBitmapBlit = 7,
    kBitmapBlitAlpha = 8,
    kBitmapBlitAlphaLayer = 9,
    kBitmapBlitTinted = 10,
    kBitmapBlitTintedAlphaLayer = 11,
    kBitmapEmptyOp10 = 12,
    kBitmapCreate = 13,
    kBitmapSetTarget = 14,
    kBitmapEmptyOp0 = 15,
    kBitmapLock = 16,
    kBitmapUnlock = 17,
    kBitmapGetPixel = 18,
    kBitmapSetPixel = 19,
    kBitmapSlots = 20
};

typedef void (*AbiSlot)(void);

/* gfxRenderer: the table and the preferences. The bookkeeping of the host's own slots is kept
 * apart (abiEngineRegisteredThreads, abiEngineSuspended). */
typedef struct AbiRenderer {
    const AbiSlot* vtable;
    void* preferences;
} AbiRenderer;

/* gfxSubsystem: the table (slot 0, the deleting destructor) and the renderer it owns. */
typedef struct AbiSubsystem {
    const AbiSlot* vtable;
    AbiRenderer* renderer;
} AbiSubsystem;

enum { kNameSize = 128 };

/* gfxBitmap: the table and the three members of the host header, in its order. What the host
 * keeps besides (the tested size, the alpha test) is kept apart (abiEngineTestedWidth). */
typedef struct AbiBitmap {
    const AbiSlot* vtable;
    uint8_t* alphaLayer;
    char imageName[kNameSize];
    char alphaName[kNameSize];
} AbiBitmap;

/* gfxBitmapFactory: no table; the renderer calls its resetBitmaps by name, which unloads the
 * bitmaps listed here. */
typedef struct AbiFactory {
    int resets;
    AbiBitmap* bitmaps[8];
    int count;
} AbiFactory;

/* What lock fills. */
typedef struct AbiLockInfo {
    void* bits;
    int32_t pitch;
    int32_t bitsPerPixel;
    uint32_t redMask, grnMask, bluMask;
    int32_t redBits, grnBits, bluBits;
    int32_t redShift, grnShift, bluShift;
} AbiLockInfo;

/* Image: pixels (red, green, blue, alpha, or gray) in memory category 3. */
typedef struct AbiImage {
    uint8_t* data;
    uint8_t complement;
    uint16_t width;
    uint16_t height;
    uint8_t bytesPerPixel;
    uint8_t d3dOrder;
    void* owner;
} AbiImage;

/* gfxPreferences and its settings record. */
typedef struct AbiSettingsRecord {
    uint32_t header;
    char path[4096];
    char text[256];
} AbiSettingsRecord;

typedef struct AbiPreferences {
    uint32_t reserved;
    AbiSettingsRecord* settings;
    char* section;
} AbiPreferences;

/* CPUInfo_s. */
typedef struct AbiCpuInfo {
    uint32_t maxLeaf;
    uint32_t signature;
    uint32_t features; /* bit 22: MMX */
    uint32_t extFeatures;
    char vendor[16];
} AbiCpuInfo;

enum { kMemoryCategories = 8 };

/* The check program's side of engine.dll. */
ABI_ENGINE_API int abiEngineRegisteredThreads(const AbiRenderer* renderer);
/* 1 after suspend(true), 2 after suspendRenderer(true), 0 after either with false. */
ABI_ENGINE_API int abiEngineSuspended(const AbiRenderer* renderer);
ABI_ENGINE_API int abiEngineTestedWidth(const AbiBitmap* bitmap);
ABI_ENGINE_API int abiEngineTestedHeight(const AbiBitmap* bitmap);
ABI_ENGINE_API int64_t abiEngineBlocks(int category);
ABI_ENGINE_API int64_t abiEngineWrongFrees(void);
ABI_ENGINE_API int abiEngineLogLines(int level);
/* 1 when a line of the log since the last call contained `text`. */
ABI_ENGINE_API int abiEngineLogged(const char* text);
ABI_ENGINE_API void abiEngineSetWindow(HWND window, int width, int height);
ABI_ENGINE_API int abiEngineVideoInfoCalls(void);
/* An empty image, its loading by the host, and its release (the pixels go back to category 3). */
ABI_ENGINE_API int abiEngineLoadImage(AbiImage* image, const char* path);
ABI_ENGINE_API void abiImageInit(AbiImage* image);
ABI_ENGINE_API void abiImageClear(AbiImage* image);
/* A 32-bit image from red, green, blue, alpha rows, or a gray one, written as an uncompressed TGA. */
ABI_ENGINE_API int abiWriteTga(const char* path, const uint8_t* pixels, int width, int height,
                               int bytesPerPixel);
