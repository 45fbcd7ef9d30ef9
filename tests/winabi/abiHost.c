/* The binary-interface check's host program: loads the plug-in by name and drives it only through
 * its exported entry point and the slot tables, as a host built by the platform's own compiler
 * does, checking what each call did. Every slot call is made through a function pointer taken
 * from the table at the slot's number, with the member calling convention; on 32-bit x86 each
 * also has to leave the stack pointer where it was (the callee pops its arguments, so a slot of
 * another arity or convention moves it).
 *
 *   gfxabicheck.exe <path of gfxdd7.dll>
 *
 * Prints one line per check ("abi: ok: ..." or "abi: FAIL: ...") and exits 0 when all passed. */
#include "abiEngine.h"
#include "abiSlots.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Code that uses floating point, as the 1.5f and 2.0f arguments in checkFrames do, can make a
   Windows compiler refer to this symbol, which the C runtime's startup code normally supplies. Its
   value is not read here. */
int _fltused = 0;

static int g_passes, g_failures;

/* Counts a result and prints it but does not stop the run, so a caller that would go on to use a
   null object has to test for it again and return. Text beyond 511 characters is cut. */
void check(int ok, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    /* Some Windows versions of the formatter leave a truncated string without its terminator, so
       it is set by hand. */
    text[sizeof text - 1] = '\0';
    printf("abi: %s: %s\n", ok ? "ok" : "FAIL", text);
    /* Flushing after each line keeps the results already printed if a later call into the plug-in
       crashes the process. */
    _flushall();
    if (ok)
        ++g_passes;
    else
        ++g_failures;
}

/* ---- slot calls ------------------------------------------------------------------------------ */

#if defined(__i386__)
static int g_stackCalls, g_stackMoves;

/* The unsigned difference wraps and is read back as signed: a callee that pops 4 bytes too few
   gives -4, one that pops 4 too many gives 4. A move counts as a failed check here and also fails
   the summary check in main. */
static void stackChecked(const char* name, uintptr_t before, uintptr_t after) {
    ++g_stackCalls;
    if (before != after) {
        ++g_stackMoves;
        check(0, "%s left the stack pointer %d bytes off", name, (int)(after - before));
    }
}
#endif

#if defined(__i386__)
/* The expression runs once, between two readings of ESP, and a result is kept by assigning it
   inside the expression. Commas must stay within parentheses, or the preprocessor takes them for
   further macro arguments. A jump out of the expression would skip the check. */
#define CALL(name, expression)                                                                               \
    do {                                                                                                     \
        uintptr_t _before, _after;                                                                           \
        __asm__ volatile("movl %%esp, %0" : "=r"(_before) : : "memory");                                     \
        expression;                                                                                          \
        __asm__ volatile("movl %%esp, %0" : "=r"(_after) : : "memory");                                      \
        stackChecked(name, _before, _after);                                                                 \
    } while (0)
#else
/* One calling convention for all: nothing about the stack to check. */
#define CALL(name, expression)                                                                               \
    do {                                                                                                     \
        (void)(name);                                                                                        \
        expression;                                                                                          \
    } while (0)
#endif

/* ---- the host's side ------------------------------------------------------------------------- */

static AbiRenderer* g_renderer;
/* Counts the WM_DISPLAYCHANGE messages passed on to a renderer; checkOutsideDisplayChange needs at
   least one. */
static int g_displayChanges;

static void pump(void);

/* Runs inside pump's DispatchMessageA, so pumping messages can call into the plug-in. While
   g_renderer is null, before the plug-in is loaded and after shutdown, display changes go to the
   default handler instead. */
static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DISPLAYCHANGE && g_renderer) {
        ++g_displayChanges;
        uint8_t result;
        /* For this message lParam carries the new width in its low word and the height in its high
           word, and wParam the bits per pixel. */
        CALL("displayChanged", result = SLOT(g_renderer, kRendererDisplayChanged, FnDisplayChanged)(
                                   g_renderer, window, LOWORD(lParam), HIWORD(lParam), (int)wParam));
        (void)result;
        return 0;
    }
    /* A nonzero answer tells Windows the background is already erased, so it does not paint over
       what the renderer has shown. */
    if (message == WM_ERASEBKGND) return 1;
    /* The default handler would destroy the window, which the remaining steps still use. */
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

/* The width and height are those of the client area. The window is shown and its first messages
   handled before the engine is told of it, so the engine gets a window that is already up. */
HWND abiOpenWindow(int width, int height) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "gfxabicheck";
    RegisterClassA(&windowClass);
    RECT frameRect = {64, 48, 64 + width, 48 + height};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    /* Grows the rectangle by the caption and borders, so a request for 640 by 480 leaves a client
       area of that size with its corner at 64,48. */
    AdjustWindowRect(&frameRect, style, FALSE);
    HWND window = CreateWindowExA(0, "gfxabicheck", "gfxabicheck", style, frameRect.left, frameRect.top,
                                  frameRect.right - frameRect.left, frameRect.bottom - frameRect.top, NULL,
                                  NULL, GetModuleHandleA(NULL), NULL);
    ShowWindow(window, SW_SHOWNORMAL);
    pump();
    abiEngineSetWindow(window, width, height);
    return window;
}

/* Makes windowProc pass display changes to this renderer; null stops that. It has to be cleared
   before the renderer is destroyed, since windowProc calls through the pointer whenever it is set. */
void abiAttachRenderer(AbiRenderer* renderer) {
    g_renderer = renderer;
}

/* Empties the thread's message queue without waiting and returns once nothing is left. Display
   changes are therefore handled before it returns. */
static void pump(void) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

/* ---- pixels ---------------------------------------------------------------------------------- */

enum { kSpriteWidth = 8, kSpriteHeight = 4, kCanvasWidth = 16, kCanvasHeight = 8 };

/* The sprite as red, green, blue, alpha and its alpha layer. */
static uint8_t g_spriteRgba[kSpriteHeight][kSpriteWidth][4];
/* One byte per pixel, subtracted from a blend's alpha: 0 leaves the alpha whole, and larger values
   make the sprite fainter. */
static uint8_t g_layer[kSpriteHeight][kSpriteWidth];

/* The three colours follow different formulas so that swapped channels or a shifted source show up
   as wrong pixels. The colour values stay within a byte (blue falls no lower than 255 - 9*7*3 =
   66), while the layer wraps: at (7,3) it is 472 % 256 = 216. */
static void makeSprite(void) {
    for (int y = 0; y < kSpriteHeight; ++y)
        for (int x = 0; x < kSpriteWidth; ++x) {
            g_spriteRgba[y][x][0] = (uint8_t)(16 * x + 3);
            g_spriteRgba[y][x][1] = (uint8_t)(60 * y + 7);
            g_spriteRgba[y][x][2] = (uint8_t)(255 - 9 * x * y);
            g_spriteRgba[y][x][3] = 255;
            g_layer[y][x] = (uint8_t)((x * 37 + y * 71) % 256);
        }
}

/* The canvas's starting pixels in memory order (blue, green, red, fourth byte). */
static void canvasPattern(int x, int y, uint8_t out[4]) {
    /* Depends on the position alone, so expected can recompute the starting pixel instead of
       keeping a copy of the canvas. The casts wrap large values: at x = 12 the green byte is 260,
       stored as 4. The nonzero fourth byte shows whether an operation cleared it. */
    out[0] = (uint8_t)(x * 13 + y * 7);
    out[1] = (uint8_t)(x * 5 + 200);
    out[2] = (uint8_t)(y * 60 + x);
    out[3] = 0x5A;
}

static int lockBitmap(AbiBitmap* bitmap, AbiLockInfo* info) {
    /* Clearing the record first makes a null bits pointer the sign of a lock that filled nothing,
       and lets checkPixelAccess print the other fields even then. After a result of 1 the caller
       has to call unlockBitmap. */
    memset(info, 0, sizeof *info);
    CALL("lock", SLOT(bitmap, kBitmapLock, FnLock)(bitmap, info));
    return info->bits != NULL;
}

static void unlockBitmap(AbiBitmap* bitmap) {
    CALL("unlock", SLOT(bitmap, kBitmapUnlock, FnVoid)(bitmap));
}

static void fillCanvas(AbiBitmap* canvas) {
    AbiLockInfo info;
    /* A failed lock is not reported here; checkBlend locks the canvas again after the operation
       and reports a failure there. */
    if (!lockBitmap(canvas, &info)) return;
    /* Rows are stepped by the pitch, which may be larger than the 64 bytes that 16 pixels take. */
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x)
            canvasPattern(x, y, (uint8_t*)info.bits + y * info.pitch + x * 4);
    unlockBitmap(canvas);
}

/* d + floor((x - d) * a / 256), the blends' channel rule on 8-bit channels. */
static uint8_t mix(int x, int d, int a) {
    /* With a at most 255 a rising channel stops short of its source: from 0 towards 255 the step
       is 65025 / 256 = 254. */
    const int product = (x - d) * a;
    /* C division drops the fraction towards zero, so a negative product is rounded away from zero
       by hand to get the floor. For x = 10, d = 20, a = 150 the product is -1500 and the step
       -(1755 / 256) = -6, giving 14; plain division would give 15. */
    const int step = product >= 0 ? product / 256 : -((-product + 255) / 256);
    return (uint8_t)(d + step);
}

/* One blend to try and the facts expected needs to predict it. The layer and tinted flags must
   agree with the slot, because checkBlend picks the call by slot while expected picks the formula
   by flags. The position may lie outside the canvas, but the visible part of the source rectangle
   must stay within the sprite, as expected does not check its indices. */
typedef struct BlendCase {
    const char* name;
    int slot;
    int x, y, srcX, srcY, width, height;
    int layer, tinted;
    uint8_t alpha;
    /* Red, green, blue, the reverse of the canvas's memory order. */
    uint8_t tint[3];
} BlendCase;

/* What the canvas holds at (x, y) after the operation (the opaque copy when slot is kBitmapBlit). */
static void expected(const BlendCase* c, int x, int y, uint8_t out[4]) {
    /* Pixels outside the clipped rectangle keep this pattern, so a stray write anywhere on the
       canvas counts as wrong. */
    canvasPattern(x, y, out);
    /* Only the right and bottom edges need clamping, since x and y themselves start at 0. A width
       of 8 at x = 12 ends at 16 instead of 20, leaving four columns. */
    const int right = c->x + c->width < kCanvasWidth ? c->x + c->width : kCanvasWidth;
    const int bottom = c->y + c->height < kCanvasHeight ? c->y + c->height : kCanvasHeight;
    if (x < c->x || y < c->y || x >= right || y >= bottom) return;
    /* A negative position skips source columns: with x = -2 and srcX = 2, canvas column 0 takes
       sprite column 2 + 0 + 2 = 4. */
    const int sx = c->srcX + x - c->x, sy = c->srcY + y - c->y;
    const uint8_t* rgba = g_spriteRgba[sy][sx];
    const uint8_t source[3] = {rgba[2], rgba[1], rgba[0]}; /* memory order */
    if (c->slot == kBitmapBlit) {
        memcpy(out, source, 3);
        /* The sprite's own alpha of 255 is not carried over; a covered pixel is expected to have a
           zero fourth byte. */
        out[3] = 0;
        return;
    }
    const int layerByte = g_layer[sy][sx];
    /* The layer byte is taken off the alpha and the result stops at 0. With alpha 200, a layer
       byte of 68 leaves 132, and one of 216 leaves 0 instead of a negative weight. */
    const int a = !c->layer ? c->alpha : c->alpha >= layerByte ? c->alpha - layerByte : 0;
    for (int byte = 0; byte < 3; ++byte) {
        int value = source[byte];
        /* The tint scales the source before the mix, and the index is turned round because byte 0
           is blue. A green of 187 with tint 128 becomes 23936 / 256 = 93; even a tint of 255
           darkens slightly, taking 255 to 254. */
        if (c->tinted) value = value * c->tint[2 - byte] / 256;
        out[byte] = mix(value, out[byte], a);
    }
    /* Applies to all covered pixels, even where the layer brought the weight down to 0 and the
       colours stay as they were. */
    out[3] = 0;
}

static void checkBlend(AbiBitmap* sprite, AbiBitmap* canvas, const BlendCase* c) {
    /* Refilling the canvas makes the cases independent of each other. The sprite's target must
       already be this canvas, which checkBlends sees to. */
    fillCanvas(canvas);
    /* The slots differ in their arguments, so each group is called through its own function type;
       a wrong type would upset the stack on 32-bit x86. */
    switch (c->slot) {
    case kBitmapBlit:
        CALL(c->name,
             SLOT(sprite, c->slot, FnBlit)(sprite, c->x, c->y, c->srcX, c->srcY, c->width, c->height));
        break;
    case kBitmapBlitAlpha:
    case kBitmapBlitAlphaLayer:
        CALL(c->name, SLOT(sprite, c->slot, FnBlitAlpha)(sprite, c->x, c->y, c->srcX, c->srcY, c->width,
                                                         c->height, c->alpha));
        break;
    /* Takes both tinted slots, whose tint comes before the alpha. A slot with any other argument
       list needs its own case above this one. */
    default:
        CALL(c->name, SLOT(sprite, c->slot, FnBlitTinted)(sprite, c->x, c->y, c->srcX, c->srcY, c->width,
                                                          c->height, c->tint, c->alpha));
        break;
    }
    AbiLockInfo info;
    if (!lockBitmap(canvas, &info)) {
        check(0, "%s: the canvas could not be locked", c->name);
        return;
    }
    /* The position stays at -1,-1 in the message when no pixel is wrong. */
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x) {
            uint8_t want[4];
            expected(c, x, y, want);
            /* All four bytes are compared, so a fourth byte left at 0x5A inside the rectangle is
               an error too. */
            if (memcmp((uint8_t*)info.bits + y * info.pitch + x * 4, want, 4) != 0) {
                if (!wrong) firstX = x, firstY = y;
                ++wrong;
            }
        }
    unlockBitmap(canvas);
    check(wrong == 0,
          "%s onto another bitmap: %d of %d canvas pixels as computed here (first wrong at %d,%d)", c->name,
          kCanvasWidth * kCanvasHeight - wrong, kCanvasWidth * kCanvasHeight, firstX, firstY);
}

/* ---- the run --------------------------------------------------------------------------------- */

static char g_settingsPath[MAX_PATH];
/* A writable array, because the preferences hold the section as a plain char pointer. startUp
   hands over this same array, so the plug-in is given the section that writeSetting writes to. */
static char g_section[] = "Graphics";

static void writeSetting(const char* key, const char* value) {
    WritePrivateProfileStringA(g_section, key, value, g_settingsPath);
}

/* The plug-in's path: the first argument of the command line, quoted or not. */
static void pluginPath(char* path, size_t size) {
    /* The program has its own entry point and gets no parsed arguments, so the raw command line is
       read. The program's name is skipped first, up to its closing quote or the first space. */
    const char* line = GetCommandLineA();
    if (*line == '"') {
        ++line;
        while (*line && *line != '"')
            ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != ' ')
            ++line;
    }
    while (*line == ' ')
        ++line;
    size_t n = 0;
    const int quoted = *line == '"';
    if (quoted) ++line;
    /* Stops one short of the size to leave room for the terminator. A quoted argument may contain
       spaces; an unquoted one ends at the first. */
    while (line[n] && n + 1 < size && (quoted ? line[n] != '"' : line[n] != ' '))
        path[n] = line[n], ++n;
    path[n] = '\0';
    /* Reached with no argument or with an empty quoted one. */
    if (!n) snprintf(path, size, "gfxdd7.dll");
}

/* May return null, which makeBitmaps checks. A bitmap made here is given back through
   deleteObject. */
static AbiBitmap* newBitmap(AbiRenderer* renderer) {
    AbiBitmap* bitmap;
    CALL("createBitmap", bitmap = SLOT(renderer, kRendererCreateBitmap, FnCreateBitmap)(renderer));
    return bitmap;
}

/* Serves bitmaps, subsystems and the renderer's second base alike, because the deleting destructor
   sits in slot 0 of each table. The argument 1 asks it to free the storage as well as destroy the
   object. */
static void deleteObject(const char* name, void* object) {
    void* result;
    CALL(name, result = SLOT(object, 0, FnDelete)(object, 1));
    (void)result;
}

/* Gives the factory's bitmaps their pixels again after a rebuild, as a careful host does. */
static void restoreBitmaps(AbiFactory* factory, AbiImage* image, AbiImage* alpha) {
    /* Relies on the order set in makeBitmaps: the sprite first, the canvas second. The canvas has
       no image file to reload from, so it is created anew. */
    AbiBitmap* sprite = factory->bitmaps[0];
    AbiBitmap* canvas = factory->bitmaps[1];
    int reloaded, created;
    CALL("reload", reloaded = SLOT(sprite, kBitmapReload, FnReload)(sprite, image, alpha));
    CALL("create",
         created = SLOT(canvas, kBitmapCreate, FnCreate)(canvas, "canvas", kCanvasWidth, kCanvasHeight));
    check(reloaded == 1 && created == 1 && sprite->alphaLayer != NULL,
          "after the rebuild the sprite reloads by its names (%d) and the canvas is made again (%d)",
          reloaded, created);
}

/* Draws the sprite once and returns what renderFrame answers. Drawing has to lie between
   beginFrame and endFrame, and renderFrame presents afterwards. */
static int frame(AbiRenderer* renderer, AbiBitmap* sprite) {
    int presented;
    CALL("beginFrame", SLOT(renderer, kRendererBeginFrame, FnVoid)(renderer));
    CALL("clearFrame", SLOT(renderer, kRendererClearFrame, FnClearFrame)(renderer, 0x00203040));
    /* checkBlends leaves the canvas as the sprite's target; without this reset the blit would
       still go there. */
    CALL("setTarget", SLOT(sprite, kBitmapSetTarget, FnSetTarget)(sprite, NULL));
    CALL("blit", SLOT(sprite, kBitmapBlit, FnBlit)(sprite, 10, 10, 0, 0, kSpriteWidth, kSpriteHeight));
    CALL("endFrame", SLOT(renderer, kRendererEndFrame, FnVoid)(renderer));
    CALL("renderFrame", presented = SLOT(renderer, kRendererRenderFrame, FnInt)(renderer));
    pump();
    return presented;
}

static int followOutsideChange(AbiRenderer* renderer, AbiFactory* factory) {
    uint8_t handled;
    /* Delivers a waiting WM_DISPLAYCHANGE to displayChanged before extDisplayChanged is asked to
       act on it. When the answer is nonzero the bitmaps may have been unloaded, and the caller has
       to restore them before drawing. */
    pump();
    CALL("extDisplayChanged",
         handled = SLOT(renderer, kRendererExtDisplayChanged, FnExtDisplayChanged)(renderer, factory));
    return handled;
}

/* What the steps of the run share: the plug-in, the renderer and the host's objects. The
 * preferences live here because the renderer keeps a pointer to them until shutdown. */
typedef struct Run {
    HMODULE library;
    /* Kept after loading because checkDeleteThroughTheBase makes a second subsystem once the first
       is gone. */
    FnCreateGfxSubsystem create;
    AbiSubsystem* subsystem;
    AbiRenderer* renderer;
    HWND window;
    AbiPreferences preferences;
    /* Loaded once, passed again to each reload, and cleared in shutDown. */
    AbiImage image, alpha;
    /* The spare is left out of the factory's list, so neither a reset nor restoreBitmaps touches
       it. */
    AbiBitmap *sprite, *canvas, *spare;
    AbiFactory factory;
    int64_t objects; /* the category-2 blocks before the bitmaps were made */
} Run;

/* A fresh settings file for a windowed start at 32 bits, and the host's window. */
static void prepareHost(Run* r) {
    /* A full path is needed: the profile functions look for a bare file name in the Windows
       directory, not the current one. */
    GetFullPathNameA("gfxabicheck.ini", sizeof g_settingsPath, g_settingsPath, NULL);
    /* Removes settings left by an earlier run, such as one that stopped while Fullscreen was 1. */
    DeleteFileA(g_settingsPath);
    writeSetting("Fullscreen", "0");
    writeSetting("ColorBits", "32");
    writeSetting("MonitorId", "0");
    r->window = abiOpenWindow(640, 480);
}

/* Loads the plug-in by name and makes the subsystem through its entry point; 0 when it cannot. */
static int loadPlugin(Run* r, const char* plugin) {
    r->library = LoadLibraryA(plugin);
    check(r->library != NULL, "%s loads beside this engine.dll (error %lu)", plugin,
          r->library ? 0ul : (unsigned long)GetLastError());
    if (!r->library) return 0;
    r->create = (FnCreateGfxSubsystem)(void*)GetProcAddress(r->library, "CreateGfxSubsystem");
    check(r->create != NULL, "CreateGfxSubsystem is exported undecorated");
    if (!r->create) return 0;
    r->subsystem = r->create();
    /* Expects exactly two blocks, the subsystem and its renderer, so nothing may have been
       allocated in category 2 before this call. */
    check(r->subsystem && r->subsystem->renderer && abiEngineBlocks(2) == 2,
          "CreateGfxSubsystem gives a subsystem with a renderer, both in memory category 2 (%d blocks)",
          (int)abiEngineBlocks(2));
    if (!r->subsystem || !r->subsystem->renderer) return 0;
    /* From here on, pumping messages can reach the renderer through windowProc. */
    r->renderer = g_renderer = r->subsystem->renderer;
    return 1;
}

static void startUp(Run* r) {
    AbiRenderer* renderer = r->renderer;
    /* Static because the renderer goes on reaching the record through the preferences after this
       function has returned. */
    static AbiSettingsRecord record;
    record.header = 0;
    snprintf(record.path, sizeof record.path, "%s", g_settingsPath);
    r->preferences.reserved = 0;
    r->preferences.settings = &record;
    r->preferences.section = g_section;
    int result;
    CALL("initialize",
         result = SLOT(renderer, kRendererInitialize, FnInitialize)(renderer, &r->preferences, r->window));
    /* Compares addresses, not contents: the renderer must hold the host's own structure in its
       second member, where the host's layout puts it. */
    check(result == 1 && renderer->preferences == &r->preferences &&
              abiEngineLogged("DirectDraw7 Initialized!"),
          "initialize starts windowed (%d) and keeps the host's preferences", result);
    check(abiEngineVideoInfoCalls() == 1, "initialize tells the host the video mode once");
    /* A C++ bool comes back in a single byte, so it is received as one; the rest of the register
       need not be clear. */
    uint8_t flag;
    CALL("isHWRenderer", flag = SLOT(renderer, kRendererIsHWRenderer, FnConstBool)(renderer));
    check(flag == 0, "isHWRenderer is false");
}

/* The host's own slots, reached through the plug-in's table. */
static void checkHostRendererSlots(AbiRenderer* renderer) {
    CALL("registerThread", SLOT(renderer, kRendererRegisterThread, FnText)(renderer, "main"));
    check(abiEngineRegisteredThreads(renderer) == 1, "registerThread runs the host's own slot");
    CALL("unregisterThread", SLOT(renderer, kRendererUnregisterThread, FnText)(renderer, "main"));
    check(abiEngineRegisteredThreads(renderer) == 0, "unregisterThread runs the host's own slot");
    CALL("suspend", SLOT(renderer, kRendererSuspend, FnFlag)(renderer, 1));
    /* The engine records 1 for suspend and 2 for suspendRenderer, so a table with the two slots
       swapped would fail these checks. */
    check(abiEngineSuspended(renderer) == 1, "suspend runs the host's own slot");
    CALL("suspendRenderer", SLOT(renderer, kRendererSuspendRenderer, FnFlag)(renderer, 1));
    check(abiEngineSuspended(renderer) == 2, "suspendRenderer runs the host's own slot");
    /* Clears the suspended state before the steps that draw and present. */
    CALL("suspendRenderer", SLOT(renderer, kRendererSuspendRenderer, FnFlag)(renderer, 0));
}

/* The sprite and its layer written as the host's image files and loaded by the host, and three
 * bitmaps made; 0 when the bitmaps could not be made. */
static int makeBitmaps(Run* r) {
    makeSprite();
    abiWriteTga("sprite.tga", &g_spriteRgba[0][0][0], kSpriteWidth, kSpriteHeight, 4);
    abiWriteTga("sprite-alpha.tga", &g_layer[0][0], kSpriteWidth, kSpriteHeight, 1);
    abiImageInit(&r->image);
    abiImageInit(&r->alpha);
    check(abiEngineLoadImage(&r->image, "sprite.tga") && abiEngineLoadImage(&r->alpha, "sprite-alpha.tga"),
          "the host loads its images");
    /* Taken after the images are loaded and before the first bitmap is made; shutDown expects the
       count to return to this number. */
    r->objects = abiEngineBlocks(2);
    r->sprite = newBitmap(r->renderer);
    r->canvas = newBitmap(r->renderer);
    r->spare = newBitmap(r->renderer);
    check(r->sprite && r->canvas && r->spare && abiEngineBlocks(2) == r->objects + 3,
          "createBitmap gives bitmaps in category 2");
    if (!r->sprite || !r->canvas || !r->spare) return 0;
    abiCheckTypeInfo(r->renderer, r->sprite);
    r->factory.resets = 0;
    r->factory.bitmaps[0] = r->sprite;
    r->factory.bitmaps[1] = r->canvas;
    /* Only the sprite and the canvas are unloaded by a factory reset. */
    r->factory.count = 2;
    return 1;
}

/* Bitmaps from host images: the sprite loaded with its alpha layer, the canvas made blank. */
static void loadBitmaps(Run* r) {
    AbiBitmap* sprite = r->sprite;
    AbiBitmap* canvas = r->canvas;
    int result;
    CALL("load", result = SLOT(sprite, kBitmapLoad, FnLoad)(sprite, &r->image, &r->alpha, "sprite.tga",
                                                            "sprite-alpha.tga"));
    /* A load that failed is made once more, as a careful host does (the fault sweep injects one
     * failure at a time). */
    if (result != 1)
        CALL("load", result = SLOT(sprite, kBitmapLoad, FnLoad)(sprite, &r->image, &r->alpha, "sprite.tga",
                                                                "sprite-alpha.tga"));
    check(result == 1 && strcmp(sprite->imageName, "sprite.tga") == 0 &&
              strcmp(sprite->alphaName, "sprite-alpha.tga") == 0 && sprite->alphaLayer != NULL,
          "load takes the host's image and alpha image and keeps their names (%d)", result);
    check(abiEngineTestedWidth(sprite) == kSpriteWidth && abiEngineTestedHeight(sprite) == kSpriteHeight,
          "load calls the host's _testImageDimensions with the image's size");
    /* A load that failed (a fault injected under it) leaves no layer to compare: a failed check,
     * not a crash of the checker. */
    check(sprite->alphaLayer != NULL && memcmp(sprite->alphaLayer, g_layer, sizeof g_layer) == 0 &&
              abiEngineBlocks(1) == 1,
          "the alpha layer holds the alpha image's bytes, in memory category 1");
    CALL("create",
         result = SLOT(canvas, kBitmapCreate, FnCreate)(canvas, "canvas", kCanvasWidth, kCanvasHeight));
    check(result == 1 && strcmp(canvas->imageName, "canvas") == 0, "create makes a blank named bitmap");
}

/* Locked memory and pixel access. */
static void checkPixelAccess(AbiBitmap* canvas) {
    AbiLockInfo info;
    /* The pixel calls below are made while this lock is held, so their effect can be read straight
       from the mapped memory. */
    const int locked = lockBitmap(canvas, &info);
    check(locked && info.bitsPerPixel == 32 && info.redMask == 0xFF0000 && info.grnMask == 0xFF00 &&
              info.bluMask == 0xFF && info.pitch >= kCanvasWidth * 4,
          "lock fills the host's lock record (%d bits, pitch %d)", info.bitsPerPixel, info.pitch);
    if (!info.bits) return;
    /* Pixel (3,2): two rows down and 12 bytes in. With a pitch of 64 that is byte 140. */
    uint8_t* pixel = (uint8_t*)info.bits + 2 * info.pitch + 3 * 4;
    /* A mark that setPixel must leave in place, unlike the blends, which clear the fourth byte. */
    pixel[3] = 0x77;
    const uint8_t rgb[3] = {10, 20, 30};
    uint8_t back[3] = {0, 0, 0};
    CALL("setPixel", SLOT(canvas, kBitmapSetPixel, FnSetPixel)(canvas, 3, 2, rgb));
    CALL("getPixel", SLOT(canvas, kBitmapGetPixel, FnGetPixel)(canvas, 3, 2, back));
    check(pixel[0] == 30 && pixel[1] == 20 && pixel[2] == 10 && pixel[3] == 0x77 && back[0] == 10 &&
              back[1] == 20 && back[2] == 30,
          "setPixel writes blue, green, red and leaves the fourth byte; getPixel reads them back");
    unlockBitmap(canvas);
}

/* The opaque copy and each blend, onto another bitmap. */
static void checkBlends(AbiBitmap* sprite, AbiBitmap* canvas) {
    /* Set once for all the cases; the sprite keeps this target until frame sets it to null. */
    CALL("setTarget", SLOT(sprite, kBitmapSetTarget, FnSetTarget)(sprite, canvas));
    /* The cases cover a whole sprite inside the canvas, a part of the sprite, a rectangle cut at
       the right edge, one cut at the left edge, and the layer together with a tint. */
    const BlendCase cases[] = {
        {"blit", kBitmapBlit, 2, 1, 0, 0, kSpriteWidth, kSpriteHeight, 0, 0, 0, {0, 0, 0}},
        {"blitAlpha", kBitmapBlitAlpha, 4, 2, 1, 0, 6, 4, 0, 0, 150, {0, 0, 0}},
        {"blitAlphaLayer",
         kBitmapBlitAlphaLayer,
         12,
         3,
         0,
         0,
         kSpriteWidth,
         kSpriteHeight,
         1,
         0,
         200,
         {0, 0, 0}},
        {"blitTinted", kBitmapBlitTinted, -2, 5, 2, 1, 6, 3, 0, 1, 180, {200, 100, 50}},
        {"blitTintedAlphaLayer",
         kBitmapBlitTintedAlphaLayer,
         0,
         0,
         0,
         0,
         kSpriteWidth,
         kSpriteHeight,
         1,
         1,
         230,
         {255, 128, 7}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        checkBlend(sprite, canvas, &cases[i]);
}

/* The host's own bitmap slots, and the slots that do nothing. */
static void checkHostBitmapSlots(AbiBitmap* spare, AbiBitmap* sprite) {
    uint8_t flag;
    CALL("clone", SLOT(spare, kBitmapClone, FnClone)(spare, sprite));
    check(strcmp(spare->imageName, "sprite.tga") == 0, "clone runs the host's own slot");
    /* Asked before and after setupAlphaTest with the same arguments, so the change from 0 to 1 can
       come only from the set-up; the order of the three calls matters. */
    CALL("alphaTest", flag = SLOT(spare, kBitmapAlphaTest, FnAlphaTest)(spare, 0, 0, 2, 2, 4, 4));
    check(flag == 0, "alphaTest runs the host's own slot (not set up)");
    CALL("setupAlphaTest", SLOT(spare, kBitmapSetupAlphaTest, FnVoid)(spare));
    CALL("alphaTest", flag = SLOT(spare, kBitmapAlphaTest, FnAlphaTest)(spare, 0, 0, 2, 2, 4, 4));
    check(flag == 1, "setupAlphaTest and alphaTest run the host's own slots");
    /* These two slots return nothing to compare. On 32-bit x86 the stack check still tests them: a
       slot that did not pop its ten arguments would be caught. */
    CALL("emptyOp10", SLOT(spare, kBitmapEmptyOp10, FnEmptyOp10)(spare, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
    CALL("emptyOp0", SLOT(spare, kBitmapEmptyOp0, FnVoid)(spare));
}

/* unload and reload by the remembered names, through the host's Image::loadImage. */
static void checkUnloadAndReload(Run* r) {
    AbiBitmap* sprite = r->sprite;
    int result;
    CALL("unload", SLOT(sprite, kBitmapUnload, FnVoid)(sprite));
    /* The sprite held the one block in category 1, so the count falls to 0 here and would show a
       layer that was dropped without being freed. */
    check(sprite->alphaLayer == NULL && abiEngineBlocks(1) == 0, "unload gives the alpha layer back");
    CALL("reload", result = SLOT(sprite, kBitmapReload, FnReload)(sprite, &r->image, &r->alpha));
    check(result == 1 && sprite->alphaLayer != NULL, "reload loads the bitmap again from its names (%d)",
          result);
}

/* Frames in a window, the slots that draw on the screen or read it, and a moved window. */
static void checkFrames(Run* r) {
    AbiRenderer* renderer = r->renderer;
    check(frame(renderer, r->sprite) == 1, "renderFrame presents in a window");
    uint8_t screen[64];
    /* Filled with a known byte so that a write by getScreen can be noticed. */
    memset(screen, 0xA5, sizeof screen);
    CALL("getScreen", SLOT(renderer, kRendererGetScreen, FnBytes)(renderer, screen));
    int untouched = 1;
    for (size_t i = 0; i < sizeof screen; ++i)
        untouched &= screen[i] == 0xA5;
    check(untouched, "getScreen leaves the buffer alone");
    const uint8_t white[3] = {255, 255, 255};
    CALL("drawLine", SLOT(renderer, kRendererDrawLine, FnDrawLine)(renderer, 0, 0, 20, 20, 1.5f, white));
    CALL("drawPoint", SLOT(renderer, kRendererDrawPoint, FnDrawPoint)(renderer, 5, 5, 2.0f, white));
    /* The zero width and height are ignored because of SWP_NOSIZE. The messages are pumped before
       moveWindow, so the window has already moved when the renderer is told. */
    SetWindowPos(r->window, NULL, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    pump();
    CALL("moveWindow", SLOT(renderer, kRendererMoveWindow, FnWindow)(renderer, r->window));
    check(frame(renderer, r->sprite) == 1, "renderFrame presents after moveWindow");
}

/* A display change made by another program, and the desktop's mode put back. */
static void checkOutsideDisplayChange(Run* r) {
    AbiRenderer* renderer = r->renderer;
    AbiFactory* factory = &r->factory;
    uint8_t flag;
    /* Passes a mode without changing the display. Should the renderer rebuild in answer to it, the
       bitmaps are restored below before the real change is tried. */
    CALL("displayChanged", flag = SLOT(renderer, kRendererDisplayChanged,
                                       FnDisplayChanged)(renderer, r->window, 1024, 768, 32));
    check(flag == 0, "displayChanged answers false");
    if (followOutsideChange(renderer, factory)) restoreBitmaps(factory, &r->image, &r->alpha);
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    mode.dmBitsPerPel = 32;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    /* Read after the possible rebuild above, so the check below counts the resets of the real
       change alone. */
    const int resetsBefore = factory->resets;
    /* CDS_FULLSCREEN makes the change temporary and leaves the stored desktop mode as it was, so
       the call with a null mode further down can return to it. */
    const LONG changed = ChangeDisplaySettingsExA(NULL, &mode, NULL, CDS_FULLSCREEN, NULL);
    const int handled = followOutsideChange(renderer, factory);
    check(changed == DISP_CHANGE_SUCCESSFUL && g_displayChanges >= 1 && handled &&
              factory->resets == resetsBefore + 1,
          "an outside display change reaches displayChanged, and extDisplayChanged rebuilds, resetting the "
          "host's bitmaps through the factory (%d resets)",
          factory->resets - resetsBefore);
    /* Done without asking, because a rebuild is required here; the sprite must have its pixels
       before the next frame. */
    restoreBitmaps(factory, &r->image, &r->alpha);
    check(frame(renderer, r->sprite) == 1, "renderFrame presents after the outside change");
    ChangeDisplaySettingsExA(NULL, NULL, NULL, 0, NULL);
    if (followOutsideChange(renderer, factory)) restoreBitmaps(factory, &r->image, &r->alpha);
    check(frame(renderer, r->sprite) == 1, "renderFrame presents on the desktop's mode again");
}

/* Full screen and back. */
static void checkFullscreenAndBack(Run* r) {
    AbiRenderer* renderer = r->renderer;
    AbiFactory* factory = &r->factory;
    for (int fullscreen = 1; fullscreen >= 0; --fullscreen) {
        const int resets = factory->resets;
        int result;
        /* The call below is given no mode, so the setting has to be in the file before it is made. */
        writeSetting("Fullscreen", fullscreen ? "1" : "0");
        CALL("setFullscreen",
             result = SLOT(renderer, kRendererSetFullscreen, FnSetFullscreen)(renderer, r->window, factory));
        /* Accepts more than one reset, unlike the outside change, which must cause exactly one. */
        check(result == 1 && factory->resets > resets,
              "setFullscreen to %s (%d), resetting the host's bitmaps",
              fullscreen ? "full screen" : "windowed", result);
        restoreBitmaps(factory, &r->image, &r->alpha);
        /* Switching modes can itself queue display-change messages. They are handled here, and the
           bitmaps restored again if that led to another rebuild. */
        if (followOutsideChange(renderer, factory)) restoreBitmaps(factory, &r->image, &r->alpha);
        check(frame(renderer, r->sprite) == 1, "renderFrame presents %s",
              fullscreen ? "in full screen" : "windowed");
    }
}

/* Deletion through slot 0, shutdown, and the subsystem. */
static void shutDown(Run* r) {
    /* The bitmaps go while the renderer that made them still runs; then comes shutdown, and last
       the subsystem that owns the renderer. */
    deleteObject("bitmap delete", r->sprite);
    deleteObject("bitmap delete", r->canvas);
    deleteObject("bitmap delete", r->spare);
    check(abiEngineBlocks(1) == 0 && abiEngineBlocks(2) == r->objects,
          "deleting the bitmaps through slot 0 gives their storage and layers back");
    int result;
    CALL("shutdown", result = SLOT(r->renderer, kRendererShutdown, FnInt)(r->renderer));
    check(result == 1 && abiEngineLogged("DirectDraw7 Terminated!"), "shutdown (%d)", result);
    /* Cleared before the renderer is destroyed, so a late display change is not sent to a dead
       object. */
    g_renderer = NULL;
    deleteObject("subsystem delete", r->subsystem);
    abiImageClear(&r->image);
    abiImageClear(&r->alpha);
}

/* A second renderer, deleted through the slot 0 of its device-state base, which must find the
 * whole object. */
static void checkDeleteThroughTheBase(FnCreateGfxSubsystem create) {
    AbiSubsystem* second = create();
    if (!second || !second->renderer) {
        check(0, "a second CreateGfxSubsystem");
        return;
    }
    /* The second base begins right after the table and preferences pointers, 8 bytes in on 32-bit
       and 16 on 64-bit. Its slot 0 is handed this inner address and has to get back to the start
       of the block before freeing it. */
    uint8_t* base = (uint8_t*)second->renderer + sizeof(AbiRenderer);
    const int64_t before = abiEngineBlocks(2);
    deleteObject("device-state base delete", base);
    /* The subsystem owns its renderer; clearing the pointer keeps the delete below from destroying
       it a second time. */
    second->renderer = NULL;
    /* One block fewer means the renderer alone was freed, while the subsystem is still there. */
    check(abiEngineBlocks(2) == before - 1,
          "slot 0 of the renderer's device-state base deletes the renderer");
    deleteObject("subsystem delete", second);
}

/* Every block given back to the category it came from, and no failure logged. */
static void checkMemoryAndLog(void) {
    /* Each category out of balance gets its own failure line with its count, and then the summary
       check fails as well. */
    int balanced = 1;
    for (int category = 0; category < kMemoryCategories; ++category) {
        if (abiEngineBlocks(category) != 0) {
            balanced = 0;
            check(0, "memory category %d: %d blocks outstanding", category, (int)abiEngineBlocks(category));
        }
    }
    check(balanced && abiEngineWrongFrees() == 0,
          "every memory category balances, no block freed in another");
    check(abiEngineLogLines(2) == 0, "no failure logged (%d level-2 lines)", abiEngineLogLines(2));
}

/* The steps share state and must keep this order. A result of 1 means the run could not go on;
   failed checks alone still give 0 and are added by main. */
static int run(void) {
    char plugin[MAX_PATH];
    pluginPath(plugin, sizeof plugin);
    Run r;
    memset(&r, 0, sizeof r);
    prepareHost(&r);
    if (!loadPlugin(&r, plugin)) return 1;
    startUp(&r);
    checkHostRendererSlots(r.renderer);
    if (!makeBitmaps(&r)) return 1;
    loadBitmaps(&r);
    checkPixelAccess(r.canvas);
    checkBlends(r.sprite, r.canvas);
    checkHostBitmapSlots(r.spare, r.sprite);
    checkUnloadAndReload(&r);
    checkFrames(&r);
    checkOutsideDisplayChange(&r);
    checkFullscreenAndBack(&r);
    shutDown(&r);
    checkDeleteThroughTheBase(r.create);
    checkMemoryAndLog();
    /* Unloaded last, since the objects' tables and destructors lie in the plug-in. */
    FreeLibrary(r.library);
    return 0;
}

int main(void) {
    const int scene = abiSceneRequested();
    const int status = scene ? abiSceneMain() : run();
#if defined(__i386__)
    /* Requires at least one counted call, so a run that checked nothing does not pass. Scene mode
       is left out of this check. */
    if (!scene)
        check(g_stackCalls > 0 && g_stackMoves == 0,
              "every one of %d slot calls left the stack pointer as it found it", g_stackCalls);
#endif
    printf("abi: %d passed, %d failed\n", g_passes, g_failures);
    _flushall();
    /* Reads as (status || g_failures) ? 1 : 0, so either a run cut short or a single failed check
       makes the exit code 1. */
    return status || g_failures ? 1 : 0;
}

/* The linker's usual entry point for a console program, defined here in place of the C runtime's.
   Nothing sets up arguments for main, and the process is ended explicitly with its result. */
void mainCRTStartup(void) {
    ExitProcess((UINT)main());
}
