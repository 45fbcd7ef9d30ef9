#include "demoScene.h"

#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"

#include <cstdint>

namespace demo {
namespace {

// Integer sine: sin(2 pi phase / 1024) * 1024, from a 257-entry quarter table built once from
// exact integer arithmetic (no libm), so positions are identical everywhere.
int isin(int phase) {
    static int table[257];
    static bool ready = false;
    if (!ready) {
        // The Taylor series to the 7th power in Q16 fixed point: off by less than 1/1024 up to pi/2.
        for (int i = 0; i <= 256; ++i) {
            // x in [0, pi/2] as Q16: i * (pi/2) / 256
            const int64_t x = static_cast<int64_t>(i) * 102944 / 256; // pi/2 = 1.5708 -> 102944 in Q16
            const int64_t x2 = x * x >> 16;
            const int64_t x3 = x2 * x >> 16;
            const int64_t x5 = x3 * x2 >> 16;
            const int64_t x7 = x5 * x2 >> 16;
            const int64_t s = x - x3 / 6 + x5 / 120 - x7 / 5040; // Q16
            table[i] = static_cast<int>((s * 1024 + 32768) >> 16);
        }
        ready = true;
    }
    phase &= 1023;
    if (phase < 256) return table[phase];
    if (phase < 512) return table[512 - phase];
    if (phase < 768) return -table[phase - 512];
    return -table[1024 - phase];
}
int icos(int phase) {
    return isin(phase + 256);
}

uint32_t hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// Triangle wave between 0 and 255 over `period` frames.
int triangle(int frame, int period) {
    const int t = frame % period;
    const int half = period / 2;
    return t < half ? t * 255 / half : (period - t) * 255 / (period - half);
}

gfxBitmap* get(const SceneBitmaps& b, BitmapId id) {
    return b.bitmap[id];
}

void drawBackground(gfxBitmap& tile, int frame, int width, int height) {
    const int ox = (frame * 2) % 64, oy = frame % 64;
    for (int y = -oy; y < height; y += 64)
        for (int x = -ox; x < width; x += 64)
            tile.blit(x, y, 0, 0, 64, 64);
}

// A starfield written pixel by pixel between lock and unlock: a vertical gradient and three
// layers of stars drifting left at different speeds.
void drawStarfield(gfxBitmap& stars, int frame, int x, int y) {
    const int w = kPanelWidth, h = kPanelHeight;
    stars.lock(nullptr);
    for (int py = 0; py < h; ++py) {
        const uint8_t sky[3] = {static_cast<uint8_t>(4 + py / 10), static_cast<uint8_t>(6 + py / 8),
                                static_cast<uint8_t>(24 + py / 3)};
        for (int px = 0; px < w; ++px)
            stars.setPixel(px, py, sky);
    }
    for (uint32_t i = 0; i < 90; ++i) {
        const uint32_t r = hash(i * 2654435761u + 17);
        const int layer = static_cast<int>(i % 3) + 1;
        const int sx = static_cast<int>((r % 997 + 1000000 - static_cast<uint32_t>(frame * layer)) % w);
        const int sy = static_cast<int>((r >> 10) % h);
        const uint8_t v = static_cast<uint8_t>(90 + layer * 55);
        const uint8_t colour[3] = {v, v, static_cast<uint8_t>(v < 200 ? v + 50 : 255)};
        stars.setPixel(sx, sy, colour);
        if (layer == 3 && sx + 1 < w) stars.setPixel(sx + 1, sy, colour);
    }
    stars.unlock();
    stars.blit(x, y, 0, 0, w, h);
}

// The panel: a scrolled piece of floor tinted warm, an orb and a ring of sparks composed on a bitmap used as
// a render target, then drawn over the screen with a constant alpha.
void drawPanel(const SceneBitmaps& b, int frame, int x, int y) {
    gfxBitmap& panel = *get(b, kPanel);
    gfxBitmap& tile = *get(b, kTile);
    gfxBitmap& orb = *get(b, kOrb);
    gfxBitmap& spark = *get(b, kSpark);
    tile.setTarget(&panel);
    orb.setTarget(&panel);
    spark.setTarget(&panel);
    const int ox = 63 - (frame * 3) % 64;
    static const uint8_t kWarm[3] = {255, 170, 80};
    for (int ty = -16; ty < kPanelHeight; ty += 64)
        for (int tx = -ox; tx < kPanelWidth; tx += 64) {
            // Opaque first: the tinted blend then mixes with known pixels, never with what the
            // panel held before.
            tile.blit(tx, ty, 0, 0, 64, 64);
            tile.blitTinted(tx, ty, 0, 0, 64, 64, kWarm, 255);
        }
    const int cx = kPanelWidth / 2 + icos(frame * 8) * 70 / 1024,
              cy = kPanelHeight / 2 + isin(frame * 8) * 35 / 1024;
    for (int i = 0; i < 12; ++i) {
        const int phase = frame * 6 + i * (1024 / 12);
        uint8_t tint[3];
        hueToRgb((i * 128 + frame * 12) % 1536, tint);
        spark.blitTinted(kPanelWidth / 2 - 5 + icos(phase) * 100 / 1024,
                         kPanelHeight / 2 - 5 + isin(phase) * 60 / 1024, 0, 0, 10, 10, tint, 210);
    }
    orb.blitAlphaLayer(cx - 32, cy - 32, 0, 0, 64, 64, 255);
    tile.setTarget(nullptr);
    orb.setTarget(nullptr);
    spark.setTarget(nullptr);
    panel.blitAlpha(x, y, 0, 0, kPanelWidth, kPanelHeight, 225);
}

} // namespace

void hueToRgb(int hue, uint8_t rgb[3]) {
    hue %= 1536;
    if (hue < 0) hue += 1536;
    const int sector = hue / 256, t = hue % 256;
    const uint8_t up = static_cast<uint8_t>(t), down = static_cast<uint8_t>(255 - t);
    static const int kPattern[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1}, {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
    // 0 full, 1 rising, 2 zero, 3 falling
    for (int c = 0; c < 3; ++c) {
        switch (kPattern[sector][c]) {
        case 0:
            rgb[c] = 255;
            break;
        case 1:
            rgb[c] = up;
            break;
        case 2:
            rgb[c] = 0;
            break;
        default:
            rgb[c] = down;
            break;
        }
    }
}

void drawScene(gfxRenderer& renderer, const SceneBitmaps& b, int frame, int width, int height) {
    renderer.clearFrame(0);
    drawBackground(*get(b, kTile), frame, width, height);

    drawStarfield(*get(b, kStars), frame, 24, 96);
    drawPanel(b, frame, width - kPanelWidth - 24, 96);

    // Orbs on Lissajous paths, through their soft alpha layers.
    gfxBitmap& orb = *get(b, kOrb);
    for (int i = 0; i < 6; ++i) {
        const int px = width / 2 + icos(frame * 5 + i * 171) * (width / 2 - 60) / 1024;
        const int py = height / 2 + 40 + isin(frame * 7 + i * 300) * (height / 2 - 120) / 1024;
        orb.blitAlphaLayer(px - 32, py - 32, 0, 0, 64, 64, static_cast<uint8_t>(170 + i * 17));
    }

    // A fountain of tinted sparks cycling through the colour wheel.
    gfxBitmap& spark = *get(b, kSpark);
    for (int i = 0; i < 64; ++i) {
        const uint32_t r = hash(static_cast<uint32_t>(i) * 0x9e3779b9u + 5);
        const int vy = 10 + static_cast<int>(r % 5);        // up, pixels per frame
        const int vx = static_cast<int>((r >> 8) % 13) - 6; // sideways, half pixels per frame
        const int life = 8 * vy;                            // back at the spout after this
        const int t = (frame + static_cast<int>((r >> 16) % static_cast<uint32_t>(life))) % life;
        const int px = width / 2 + vx * t / 2 - 5;
        const int py = height - 24 - vy * t + t * t / 8;
        uint8_t tint[3];
        hueToRgb(i * 24 + frame * 16, tint);
        spark.blitTinted(px, py, 0, 0, 10, 10, tint, static_cast<uint8_t>(255 - t));
    }

    // A ship crossing the screen, tinted through its alpha layer.
    gfxBitmap& ship = *get(b, kShip);
    uint8_t shipTint[3];
    hueToRgb(frame * 6 + 768, shipTint);
    const int travel = width + 96 * 2;
    const int sx = (frame * 4 + travel / 3) % travel - 96; // starts a third of the way across
    const int sy = height - 150 + isin(frame * 10) * 20 / 1024;
    ship.blitTintedAlphaLayer(sx, sy, 0, 0, 96, 56, shipTint, 255);

    // The title, fading out and in again; it starts fully shown.
    gfxBitmap& title = *get(b, kTitle);
    title.blitAlpha((width - kTitleWidth) / 2, 24, 0, 0, kTitleWidth, kTitleHeight,
                    static_cast<uint8_t>(triangle(frame + 60, 120)));
}

} // namespace demo
