/* The demo's scripted scene through the DLL in the platform compiler's ABI, driven by the C host:
 * the same bitmaps from the same pictures, the same frames drawn by the same calls in the same
 * order, and the same script of display switches as the demo's windowed start (demo/demoRun.cpp,
 * demo/demoScene.cpp): three frames windowed, the switch to full screen, three frames, a display
 * change made from outside, three frames, the switch back to a window, three frames. After the
 * outside change's phase and after the last one the screen is read as the demo reads it and
 * written as a picture that scripts/wine-check compares with the demo's golden screenshots.
 *
 *   gfxabicheck.exe <gfxdd7.dll> --scene ASSETS OUT BITS
 *
 * ASSETS holds the demo's pictures as TGA files (tile, orb, orb_alpha, title, spark, ship,
 * ship_alpha; the demo writes them as PNG, scripts/wine/png2tga converts them), OUT receives
 * 3-outside-change.tga and 4-windowed-again.tga, framed as the goldens are (see screenshot). BITS
 * is the desktop's depth at the start (16 or 32), on an 800 x 600 desktop.
 *
 * The scene is a pure function of the frame number in integer arithmetic; the code below is the
 * demo's, line for line, in C. Where the demo computes in 64 bits, the values fit in 32: only the
 * products are formed in 64 bits here, and the divisions act on 32-bit values, so that the program
 * needs none of the compiler's 64-bit division helpers. */
#include "abiEngine.h"
#include "abiSlots.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kScreenWidth = 640, kScreenHeight = 480, kDesktopWidth = 800, kDesktopHeight = 600 };
enum { kFramesPerPhase = 3 };
enum { kTitleWidth = 11 * 24 + 24, kTitleHeight = 7 * 4 + 20, kPanelWidth = 240, kPanelHeight = 150 };
enum { kTile, kOrb, kTitle, kSpark, kShip, kPanel, kStars, kSceneBitmaps };

typedef struct SceneEntry {
    const char* file;  /* the picture, or the name given to create */
    const char* alpha; /* its alpha layer, or NULL */
    int width;         /* blank bitmaps only */
    int height;
} SceneEntry;

/* In the demo's creation order (demo/demoAssets.cpp, sceneBitmapList). */
static const SceneEntry kEntries[kSceneBitmaps] = {
    {"tile.tga", NULL, 0, 0},
    {"orb.tga", "orb_alpha.tga", 0, 0},
    {"title.tga", NULL, 0, 0},
    {"spark.tga", NULL, 0, 0},
    {"ship.tga", "ship_alpha.tga", 0, 0},
    {"panel", NULL, kPanelWidth, kPanelHeight},
    {"starfield", NULL, kPanelWidth, kPanelHeight},
};

static AbiBitmap* g_bitmaps[kSceneBitmaps];
static char g_assets[MAX_PATH], g_out[MAX_PATH];
static AbiRenderer* g_sceneRenderer;
static int g_sceneFailed;

/* ---- the scene ------------------------------------------------------------------------------- */

static int isin(int phase) {
    static int table[257];
    static int ready;
    if (!ready) {
        for (int i = 0; i <= 256; ++i) {
            const int x = i * 102944 / 256;
            const int x2 = (int)((int64_t)x * x >> 16);
            const int x3 = (int)((int64_t)x2 * x >> 16);
            const int x5 = (int)((int64_t)x3 * x2 >> 16);
            const int x7 = (int)((int64_t)x5 * x2 >> 16);
            const int s = x - x3 / 6 + x5 / 120 - x7 / 5040;
            table[i] = (s * 1024 + 32768) >> 16;
        }
        ready = 1;
    }
    phase &= 1023;
    if (phase < 256) return table[phase];
    if (phase < 512) return table[512 - phase];
    if (phase < 768) return -table[phase - 512];
    return -table[1024 - phase];
}

static int icos(int phase) {
    return isin(phase + 256);
}

static uint32_t hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

static int triangle(int frame, int period) {
    const int t = frame % period;
    const int half = period / 2;
    return t < half ? t * 255 / half : (period - t) * 255 / (period - half);
}

static void hueToRgb(int hue, uint8_t rgb[3]) {
    static const int kPattern[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1}, {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
    hue %= 1536;
    if (hue < 0) hue += 1536;
    const int sector = hue / 256, t = hue % 256;
    for (int c = 0; c < 3; ++c) {
        switch (kPattern[sector][c]) {
        case 0:
            rgb[c] = 255;
            break;
        case 1:
            rgb[c] = (uint8_t)t;
            break;
        case 2:
            rgb[c] = 0;
            break;
        default:
            rgb[c] = (uint8_t)(255 - t);
            break;
        }
    }
}

static void blit(AbiBitmap* b, int x, int y, int w, int h) {
    SLOT(b, kBitmapBlit, FnBlit)(b, x, y, 0, 0, w, h);
}

static void blitAlpha(AbiBitmap* b, int x, int y, int w, int h, int alpha) {
    SLOT(b, kBitmapBlitAlpha, FnBlitAlpha)(b, x, y, 0, 0, w, h, (uint8_t)alpha);
}

static void blitAlphaLayer(AbiBitmap* b, int x, int y, int w, int h, int alpha) {
    SLOT(b, kBitmapBlitAlphaLayer, FnBlitAlpha)(b, x, y, 0, 0, w, h, (uint8_t)alpha);
}

static void blitTinted(AbiBitmap* b, int x, int y, int w, int h, const uint8_t* tint, int alpha) {
    SLOT(b, kBitmapBlitTinted, FnBlitTinted)(b, x, y, 0, 0, w, h, tint, (uint8_t)alpha);
}

static void blitTintedAlphaLayer(AbiBitmap* b, int x, int y, int w, int h, const uint8_t* tint, int alpha) {
    SLOT(b, kBitmapBlitTintedAlphaLayer, FnBlitTinted)(b, x, y, 0, 0, w, h, tint, (uint8_t)alpha);
}

static void setTarget(AbiBitmap* b, AbiBitmap* target) {
    SLOT(b, kBitmapSetTarget, FnSetTarget)(b, target);
}

static void drawBackground(AbiBitmap* tile, int frame, int width, int height) {
    const int ox = (frame * 2) % 64, oy = frame % 64;
    for (int y = -oy; y < height; y += 64)
        for (int x = -ox; x < width; x += 64)
            blit(tile, x, y, 64, 64);
}

static void drawStarfield(AbiBitmap* stars, int frame, int x, int y) {
    const int w = kPanelWidth, h = kPanelHeight;
    const FnSetPixel setPixel = SLOT(stars, kBitmapSetPixel, FnSetPixel);
    SLOT(stars, kBitmapLock, FnLock)(stars, NULL);
    for (int py = 0; py < h; ++py) {
        const uint8_t sky[3] = {(uint8_t)(4 + py / 10), (uint8_t)(6 + py / 8), (uint8_t)(24 + py / 3)};
        for (int px = 0; px < w; ++px)
            setPixel(stars, px, py, sky);
    }
    for (uint32_t i = 0; i < 90; ++i) {
        const uint32_t r = hash(i * 2654435761u + 17);
        const int layer = (int)(i % 3) + 1;
        const int sx = (int)((r % 997 + 1000000 - (uint32_t)(frame * layer)) % (uint32_t)w);
        const int sy = (int)((r >> 10) % (uint32_t)h);
        const uint8_t v = (uint8_t)(90 + layer * 55);
        const uint8_t colour[3] = {v, v, (uint8_t)(v < 200 ? v + 50 : 255)};
        setPixel(stars, sx, sy, colour);
        if (layer == 3 && sx + 1 < w) setPixel(stars, sx + 1, sy, colour);
    }
    SLOT(stars, kBitmapUnlock, FnVoid)(stars);
    blit(stars, x, y, w, h);
}

static void drawPanel(int frame, int x, int y) {
    AbiBitmap *panel = g_bitmaps[kPanel], *tile = g_bitmaps[kTile], *orb = g_bitmaps[kOrb],
              *spark = g_bitmaps[kSpark];
    static const uint8_t kWarm[3] = {255, 170, 80};
    setTarget(tile, panel);
    setTarget(orb, panel);
    setTarget(spark, panel);
    const int ox = 63 - (frame * 3) % 64;
    for (int ty = -16; ty < kPanelHeight; ty += 64)
        for (int tx = -ox; tx < kPanelWidth; tx += 64) {
            blit(tile, tx, ty, 64, 64);
            blitTinted(tile, tx, ty, 64, 64, kWarm, 255);
        }
    const int cx = kPanelWidth / 2 + icos(frame * 8) * 70 / 1024,
              cy = kPanelHeight / 2 + isin(frame * 8) * 35 / 1024;
    for (int i = 0; i < 12; ++i) {
        const int phase = frame * 6 + i * (1024 / 12);
        uint8_t tint[3];
        hueToRgb((i * 128 + frame * 12) % 1536, tint);
        blitTinted(spark, kPanelWidth / 2 - 5 + icos(phase) * 100 / 1024,
                   kPanelHeight / 2 - 5 + isin(phase) * 60 / 1024, 10, 10, tint, 210);
    }
    blitAlphaLayer(orb, cx - 32, cy - 32, 64, 64, 255);
    setTarget(tile, NULL);
    setTarget(orb, NULL);
    setTarget(spark, NULL);
    blitAlpha(panel, x, y, kPanelWidth, kPanelHeight, 225);
}

static void drawScene(AbiRenderer* renderer, int frame, int width, int height) {
    SLOT(renderer, kRendererClearFrame, FnClearFrame)(renderer, 0);
    drawBackground(g_bitmaps[kTile], frame, width, height);
    drawStarfield(g_bitmaps[kStars], frame, 24, 96);
    drawPanel(frame, width - kPanelWidth - 24, 96);

    for (int i = 0; i < 6; ++i) {
        const int px = width / 2 + icos(frame * 5 + i * 171) * (width / 2 - 60) / 1024;
        const int py = height / 2 + 40 + isin(frame * 7 + i * 300) * (height / 2 - 120) / 1024;
        blitAlphaLayer(g_bitmaps[kOrb], px - 32, py - 32, 64, 64, 170 + i * 17);
    }

    for (int i = 0; i < 64; ++i) {
        const uint32_t r = hash((uint32_t)i * 0x9e3779b9u + 5);
        const int vy = 10 + (int)(r % 5);
        const int vx = (int)((r >> 8) % 13) - 6;
        const int life = 8 * vy;
        const int t = (frame + (int)((r >> 16) % (uint32_t)life)) % life;
        const int px = width / 2 + vx * t / 2 - 5;
        const int py = height - 24 - vy * t + t * t / 8;
        uint8_t tint[3];
        hueToRgb(i * 24 + frame * 16, tint);
        blitTinted(g_bitmaps[kSpark], px, py, 10, 10, tint, 255 - t);
    }

    uint8_t shipTint[3];
    hueToRgb(frame * 6 + 768, shipTint);
    const int travel = width + 96 * 2;
    const int sx = (frame * 4 + travel / 3) % travel - 96;
    const int sy = height - 150 + isin(frame * 10) * 20 / 1024;
    blitTintedAlphaLayer(g_bitmaps[kShip], sx, sy, 96, 56, shipTint, 255);

    blitAlpha(g_bitmaps[kTitle], (width - kTitleWidth) / 2, 24, kTitleWidth, kTitleHeight,
              triangle(frame + 60, 120));
}

/* ---- the host's bitmaps ---------------------------------------------------------------------- */

/* The bitmap owner the renderer resets around its rebuilds (by name, engine.dll's resetBitmaps,
 * which unloads every bitmap it holds, as the reference host's factory does); it holds the scene's
 * bitmaps as they are when it is handed over, and the host makes them all anew afterwards. */
static AbiFactory g_factory;

static AbiFactory* sceneFactory(void) {
    g_factory.count = 0;
    for (int i = 0; i < kSceneBitmaps; ++i)
        g_factory.bitmaps[g_factory.count++] = g_bitmaps[i];
    return &g_factory;
}

static void assetPath(char* path, size_t size, const char* file) {
    snprintf(path, size, "%s/%s", g_assets, file);
}

/* Gives a new bitmap of the renderer's current class the entry's pixels, from the pictures
 * (loaded bitmaps, their alpha layers complemented as the demo loads them) or blank. */
static AbiBitmap* makeBitmap(AbiRenderer* renderer, const SceneEntry* entry) {
    AbiBitmap* bitmap = SLOT(renderer, kRendererCreateBitmap, FnCreateBitmap)(renderer);
    if (!bitmap) return NULL;
    int made;
    if (entry->width > 0) {
        made = SLOT(bitmap, kBitmapCreate, FnCreate)(bitmap, entry->file, entry->width, entry->height);
    } else {
        char image[MAX_PATH], alpha[MAX_PATH];
        AbiImage colour, layer;
        abiImageInit(&colour);
        abiImageInit(&layer);
        assetPath(image, sizeof image, entry->file);
        if (entry->alpha) assetPath(alpha, sizeof alpha, entry->alpha);
        made = abiEngineLoadImage(&colour, image) && (!entry->alpha || abiEngineLoadImage(&layer, alpha));
        layer.complement = 1;
        if (made)
            made = SLOT(bitmap, kBitmapLoad, FnLoad)(bitmap, &colour, entry->alpha ? &layer : NULL, image,
                                                     entry->alpha ? alpha : NULL);
        abiImageClear(&colour);
        abiImageClear(&layer);
    }
    if (!made) {
        SLOT(bitmap, 0, FnDelete)(bitmap, 1);
        return NULL;
    }
    return bitmap;
}

/* Every bitmap made anew for the display's current format, the old ones deleted. */
static int recreateBitmaps(AbiRenderer* renderer, const char* why) {
    int complete = 1;
    for (int i = 0; i < kSceneBitmaps; ++i) {
        AbiBitmap* previous = g_bitmaps[i];
        g_bitmaps[i] = makeBitmap(renderer, &kEntries[i]);
        if (previous) SLOT(previous, 0, FnDelete)(previous, 1);
        if (!g_bitmaps[i]) complete = 0;
    }
    check(complete, "scene: the bitmaps made anew %s", why);
    return complete;
}

static void deleteBitmaps(void) {
    for (int i = 0; i < kSceneBitmaps; ++i)
        if (g_bitmaps[i]) SLOT(g_bitmaps[i], 0, FnDelete)(g_bitmaps[i], 1), g_bitmaps[i] = NULL;
}

/* ---- the run --------------------------------------------------------------------------------- */

static char g_scenePath[MAX_PATH];
static char g_sceneSection[] = "gfxdd7";

static void pumpMessages(void) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

static int currentDepth(void) {
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode);
    return (int)mode.dmBitsPerPel;
}

static int changeDisplay(int width, int height, int bits, DWORD flags) {
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = (DWORD)width;
    mode.dmPelsHeight = (DWORD)height;
    mode.dmBitsPerPel = (DWORD)bits;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return ChangeDisplaySettingsExA(NULL, &mode, NULL, flags, NULL) == DISP_CHANGE_SUCCESSFUL;
}

/* One frame as the demo plays it: messages, an outside change followed, the scene, the present. */
static void frame(AbiRenderer* renderer, int number) {
    pumpMessages();
    if (SLOT(renderer, kRendererExtDisplayChanged, FnExtDisplayChanged)(renderer, sceneFactory()))
        recreateBitmaps(renderer, "after the outside change");
    drawScene(renderer, number, kScreenWidth, kScreenHeight);
    if (SLOT(renderer, kRendererRenderFrame, FnInt)(renderer) == 0) {
        check(0, "scene: frame %d was not presented", number);
        g_sceneFailed = 1;
    }
}

/* The screen as the demo reads it: after the waiting messages, copied until two copies agree. */
static int readScreen(uint8_t* rgba, int width, int height) {
    const size_t size = (size_t)width * height * 4;
    uint8_t* previous = malloc(size);
    uint8_t* copy = malloc(size);
    int read = 0;
    for (int attempt = 0; previous && copy && attempt < 20; ++attempt) {
        pumpMessages();
        HDC screen = GetDC(NULL);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info;
        memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = NULL;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const int copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        if (copied) memcpy(copy, bits, size);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(NULL, screen);
        if (!copied) break;
        read = 1;
        if (attempt > 0 && memcmp(copy, previous, size) == 0) break;
        uint8_t* swap = previous;
        previous = copy;
        copy = swap;
        Sleep(20);
    }
    if (read) {
        /* Blue, green, red, unused from the screen; red, green, blue, opaque for the picture. */
        for (size_t i = 0; i < size; i += 4) {
            rgba[i] = previous[i + 2];
            rgba[i + 1] = previous[i + 1];
            rgba[i + 2] = previous[i];
            rgba[i + 3] = 255;
        }
    }
    if (previous) free(previous);
    if (copy) free(copy);
    return read;
}

/* The picture of the phase as the demo's goldens frame it: the whole screen in full screen; in a
 * window, the desktop's size with the window's client area at its centre, where the demo's window
 * sits (this engine's window is placed elsewhere), and the rest black. */
static void screenshot(HWND window, const char* file) {
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode);
    const int width = (int)mode.dmPelsWidth, height = (int)mode.dmPelsHeight;
    const size_t size = (size_t)width * height * 4;
    uint8_t* screen = malloc(size);
    uint8_t* picture = malloc(size);
    POINT origin = {0, 0};
    const int full = width == kScreenWidth && height == kScreenHeight;
    if (!full) ClientToScreen(window, &origin);
    const int fits = origin.x >= 0 && origin.y >= 0 && origin.x + kScreenWidth <= width &&
                     origin.y + kScreenHeight <= height;
    int written = 0;
    if (screen && picture && fits && readScreen(screen, width, height)) {
        const int left = full ? 0 : (width - kScreenWidth) / 2, top = full ? 0 : (height - kScreenHeight) / 2;
        memset(picture, 0, size);
        for (int y = 0; y < kScreenHeight; ++y)
            memcpy(picture + ((size_t)(top + y) * width + left) * 4,
                   screen + ((size_t)(origin.y + y) * width + origin.x) * 4, (size_t)kScreenWidth * 4);
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%s/%s", g_out, file);
        written = abiWriteTga(path, picture, width, height, 4);
    }
    check(written, "scene: %s written (display %dx%dx%d, client area at %d,%d)", file, width, height,
          (int)mode.dmBitsPerPel, (int)origin.x, (int)origin.y);
    free(screen);
    free(picture);
}

static void writeFullscreen(int on) {
    WritePrivateProfileStringA(g_sceneSection, "Fullscreen", on ? "1" : "0", g_scenePath);
}

static int switchMode(AbiRenderer* renderer, HWND window, int fullscreen) {
    writeFullscreen(fullscreen);
    const int switched =
        SLOT(renderer, kRendererSetFullscreen, FnSetFullscreen)(renderer, window, sceneFactory());
    check(switched != 0, "scene: setFullscreen to %s", fullscreen ? "full screen" : "windowed");
    if (!switched) return 0;
    return recreateBitmaps(renderer, "after the switch");
}

/* The words of the command line after the plug-in's path: "--scene ASSETS OUT BITS". */
static int sceneArguments(char words[5][MAX_PATH]) {
    const char* line = GetCommandLineA();
    int count = 0;
    while (*line && count < 6) {
        while (*line == ' ')
            ++line;
        if (!*line) break;
        const int quoted = *line == '"';
        if (quoted) ++line;
        char word[MAX_PATH];
        size_t n = 0;
        while (*line && (quoted ? *line != '"' : *line != ' ')) {
            if (n + 1 < sizeof word) word[n++] = *line;
            ++line;
        }
        if (quoted && *line) ++line;
        word[n] = '\0';
        if (count >= 1 && count <= 5) snprintf(words[count - 1], MAX_PATH, "%s", word);
        ++count;
    }
    return count - 1;
}

int abiSceneRequested(void) {
    char words[5][MAX_PATH];
    return sceneArguments(words) >= 2 && strcmp(words[1], "--scene") == 0;
}

int abiSceneMain(void) {
    char words[5][MAX_PATH];
    if (sceneArguments(words) != 5) {
        check(0, "usage: gfxabicheck.exe <gfxdd7.dll> --scene ASSETS OUT BITS");
        return 2;
    }
    snprintf(g_assets, sizeof g_assets, "%s", words[2]);
    snprintf(g_out, sizeof g_out, "%s", words[3]);
    int bits = 0;
    for (const char* digit = words[4]; *digit >= '0' && *digit <= '9' && bits < 100; ++digit)
        bits = bits * 10 + (*digit - '0');

    /* The desktop of the golden case, then everything as the demo's start-up does it. */
    check(changeDisplay(kDesktopWidth, kDesktopHeight, bits, CDS_UPDATEREGISTRY),
          "scene: the desktop set to %dx%dx%d", kDesktopWidth, kDesktopHeight, bits);
    HMODULE library = LoadLibraryA(words[0]);
    FnCreateGfxSubsystem create =
        library ? (FnCreateGfxSubsystem)(void*)GetProcAddress(library, "CreateGfxSubsystem") : NULL;
    AbiSubsystem* subsystem = create ? create() : NULL;
    check(subsystem && subsystem->renderer, "scene: %s gives a renderer", words[0]);
    if (!subsystem || !subsystem->renderer) return 1;
    AbiRenderer* renderer = g_sceneRenderer = subsystem->renderer;

    GetFullPathNameA("gfxabiscene.ini", sizeof g_scenePath, g_scenePath, NULL);
    DeleteFileA(g_scenePath);
    writeFullscreen(0);
    static AbiSettingsRecord record;
    snprintf(record.path, sizeof record.path, "%s", g_scenePath);
    AbiPreferences preferences = {0, &record, g_sceneSection};
    HWND window = abiOpenWindow(kScreenWidth, kScreenHeight);
    abiAttachRenderer(renderer);
    const int started = SLOT(renderer, kRendererInitialize, FnInitialize)(renderer, &preferences, window);
    check(started == 1, "scene: initialize");
    if (started != 1) return 1;
    AbiBitmap* probe = SLOT(renderer, kRendererCreateBitmap, FnCreateBitmap)(renderer);
    if (probe) SLOT(probe, 0, FnDelete)(probe, 1);
    for (int i = 0; i < kSceneBitmaps; ++i)
        g_bitmaps[i] = makeBitmap(renderer, &kEntries[i]);
    int loaded = 1;
    for (int i = 0; i < kSceneBitmaps; ++i)
        loaded = loaded && g_bitmaps[i] != NULL;
    check(loaded, "scene: the seven bitmaps loaded from %s", g_assets);
    if (!loaded) return 1;

    int number = 0;
    for (int i = 0; i < kFramesPerPhase; ++i)
        frame(renderer, number++);
    switchMode(renderer, window, 1);
    for (int i = 0; i < kFramesPerPhase; ++i)
        frame(renderer, number++);
    const int other = currentDepth() == 16 ? 32 : 16;
    check(changeDisplay(kDesktopWidth, kDesktopHeight, other, CDS_FULLSCREEN),
          "scene: another program changes the display to %dx%dx%d", kDesktopWidth, kDesktopHeight, other);
    for (int i = 0; i < kFramesPerPhase; ++i)
        frame(renderer, number++);
    screenshot(window, "3-outside-change.tga");
    switchMode(renderer, window, 0);
    for (int i = 0; i < kFramesPerPhase; ++i)
        frame(renderer, number++);
    screenshot(window, "4-windowed-again.tga");

    deleteBitmaps();
    check(SLOT(renderer, kRendererShutdown, FnInt)(renderer) == 1, "scene: shutdown");
    abiAttachRenderer(NULL);
    SLOT(subsystem, 0, FnDelete)(subsystem, 1);
    check(!g_sceneFailed && abiEngineLogLines(2) == 0, "scene: every frame presented, no failure logged");
    FreeLibrary(library);
    return 0;
}
