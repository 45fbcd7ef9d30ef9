/* The slot calls of the binary-interface check's host program, shared by its parts (abiHost.c, the
 * checks of the interface; abiScene.c, the demo's scene; abiTypeInfo.c, the type information):
 * each slot is called through a function pointer taken from the object's table at the slot's
 * number, with the member calling convention. */
#pragma once

#include "abiEngine.h"

#define SLOT(object, slot, type) ((type)(*(const AbiSlot* const*)(object))[slot])

typedef ABI_THISCALL void* (*FnDelete)(void*, unsigned);
typedef ABI_THISCALL int (*FnInitialize)(void*, AbiPreferences*, HWND);
typedef ABI_THISCALL int (*FnInt)(void*);
typedef ABI_THISCALL int (*FnSetFullscreen)(void*, HWND, void*);
typedef ABI_THISCALL uint8_t (*FnDisplayChanged)(void*, HWND, int, int, int);
typedef ABI_THISCALL uint8_t (*FnExtDisplayChanged)(void*, void*);
typedef ABI_THISCALL void (*FnVoid)(void*);
typedef ABI_THISCALL AbiBitmap* (*FnCreateBitmap)(void*);
typedef ABI_THISCALL void (*FnClearFrame)(void*, uint32_t);
typedef ABI_THISCALL void (*FnWindow)(void*, HWND);
typedef ABI_THISCALL void (*FnText)(void*, const char*);
typedef ABI_THISCALL void (*FnDrawLine)(void*, int, int, int, int, float, const uint8_t*);
typedef ABI_THISCALL void (*FnDrawPoint)(void*, int, int, float, const uint8_t*);
typedef ABI_THISCALL void (*FnFlag)(void*, uint8_t);
typedef ABI_THISCALL void (*FnBytes)(void*, uint8_t*);
typedef ABI_THISCALL uint8_t (*FnConstBool)(const void*);

typedef ABI_THISCALL void (*FnClone)(void*, void*);
typedef ABI_THISCALL int (*FnReload)(void*, AbiImage*, AbiImage*);
typedef ABI_THISCALL int (*FnLoad)(void*, AbiImage*, AbiImage*, const char*, const char*);
typedef ABI_THISCALL uint8_t (*FnAlphaTest)(void*, int, int, int, int, int, int);
typedef ABI_THISCALL void (*FnBlit)(void*, int, int, int, int, int, int);
typedef ABI_THISCALL void (*FnBlitAlpha)(void*, int, int, int, int, int, int, uint8_t);
typedef ABI_THISCALL void (*FnBlitTinted)(void*, int, int, int, int, int, int, const uint8_t*, uint8_t);
typedef ABI_THISCALL void (*FnEmptyOp10)(void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                         uint32_t, uint32_t, uint32_t, uint32_t);
typedef ABI_THISCALL int (*FnCreate)(void*, const char*, int, int);
typedef ABI_THISCALL void (*FnSetTarget)(void*, void*);
typedef ABI_THISCALL void (*FnLock)(void*, AbiLockInfo*);
typedef ABI_THISCALL void (*FnGetPixel)(void*, int, int, uint8_t*);
typedef ABI_THISCALL void (*FnSetPixel)(void*, int, int, const uint8_t*);

typedef AbiSubsystem* (*FnCreateGfxSubsystem)(void);

/* One line "abi: ok: ..." or "abi: FAIL: ...", counted. */
void check(int ok, const char* format, ...);

/* The engine window of the host program, 640 x 480 and the like: its window procedure hands the
 * display-change messages to the renderer attached (NULL: none). */
HWND abiOpenWindow(int width, int height);
void abiAttachRenderer(AbiRenderer* renderer);

/* The demo's scene (abiScene.c), when the command line asks for it instead of the checks. */
int abiSceneRequested(void);
int abiSceneMain(void);

/* The type information before the tables of a renderer and of a bitmap made on a 32-bit display
 * (abiTypeInfo.c). */
void abiCheckTypeInfo(const AbiRenderer* renderer, const AbiBitmap* bitmap);
