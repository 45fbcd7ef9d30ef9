#include "demoAssets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace demo {
namespace {

// A fixed-seed generator (32-bit LCG, Numerical Recipes constants): reproducible everywhere,
// unlike std::rand or the distributions of <random>.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

uint8_t clampByte(int64_t v) {
    return static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, v)));
}

AssetImage blank(const char* file, int width, int height, int channels) {
    AssetImage image;
    image.file = file;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
    return image;
}

void put(AssetImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

void putGray(AssetImage& image, int x, int y, uint8_t v) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    image.pixels[static_cast<size_t>(y) * image.width + x] = v;
}

// 5x7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
};

const uint8_t* glyphRows(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return g.rows;
    return nullptr;
}

// Tileable stone floor: bricks of two rows offset by half a brick, mortar lines, grain.
AssetImage makeTile() {
    AssetImage image = blank("tile.png", 64, 64, 4);
    Lcg rng{0x7113u};
    uint32_t cellGrain[16 * 16];
    for (uint32_t& g : cellGrain)
        g = rng.next();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int row = y / 16;
            const int bx = (x + (row % 2) * 16) % 32;
            const bool mortar = (y % 16) == 0 || bx == 0;
            // Grain in 4x4 cells: enough texture to show a misplaced pixel, little for PNG to store.
            const int grain = static_cast<int>(cellGrain[(y / 4) * 16 + x / 4] % 20);
            if (mortar) {
                put(image, x, y, 22, 26, 34);
            } else {
                const int shade = 10 * ((y % 16) < 2) - 8 * ((y % 16) > 13) + grain;
                const int brick = (row * 3 + ((x + (row % 2) * 16) / 32)) % 3;
                const int r = 36 + brick * 10 + shade, g = 58 + brick * 6 + shade, b = 84 + shade;
                put(image, x, y, clampByte(r), clampByte(g), clampByte(b));
            }
        }
    }
    return image;
}

// Integer square root (floor), so that the pictures need no floating point: the same bytes from
// every compiler and FPU.
int64_t isqrt(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = 0, bit = static_cast<int64_t>(1) << 62;
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// A lit sphere and its soft-edged mask, in 12-bit fixed point (kOne is 1.0).
void makeOrb(AssetImage& colour, AssetImage& mask) {
    constexpr int64_t kOne = 4096;
    colour = blank("orb.png", 64, 64, 4);
    mask = blank("orb_alpha.png", 64, 64, 1);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Pixel centres relative to the centre, over a radius of 30 pixels.
            const int64_t dx = (2 * x + 1 - 64) * kOne / 60, dy = (2 * y + 1 - 64) * kOne / 60;
            const int64_t d2 = dx * dx + dy * dy;
            const int64_t z = isqrt(kOne * kOne - d2);
            // Light from the upper left (direction about (-0.5, -0.6, 0.62)), plus a highlight of
            // its 24th power.
            const int64_t light = std::max<int64_t>(0, (-dx * 512 - dy * 614 + z * 635) >> 10);
            const int64_t p2 = light * light / kOne, p4 = p2 * p2 / kOne, p8 = p4 * p4 / kOne;
            const int64_t highlight = (p8 * p8 / kOne) * p8 / kOne * 255 / kOne;
            put(colour, x, y, clampByte(60 + 190 * light / kOne + highlight),
                clampByte(30 + 120 * light / kOne + highlight),
                clampByte(120 + 135 * light / kOne + highlight));
            // Opaque inside, soft over the outer sixth of the radius.
            const int64_t edge = std::min(kOne, std::max<int64_t>(0, (kOne - isqrt(d2)) * 6));
            putGray(mask, x, y, clampByte(edge * 255 / kOne));
        }
    }
}

// The title plate: "GFXDD7 DEMO" in 5x7 glyphs at four times their size, with a golden gradient
// over a dark plate with a border.
AssetImage makeTitle() {
    const char* text = "GFXDD7 DEMO";
    const int scale = 4, advance = 6 * scale, len = static_cast<int>(std::strlen(text));
    const int width = kTitleWidth, height = kTitleHeight;
    AssetImage image = blank("title.png", width, height, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool border = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            if (border)
                put(image, x, y, 200, 170, 90);
            else
                put(image, x, y, 30 + y / 2, 12 + y / 3, 48 + y);
        }
    }
    for (int i = 0; i < len; ++i) {
        const uint8_t* rows = glyphRows(text[i]);
        if (rows == nullptr) continue;
        for (int gy = 0; gy < 7; ++gy) {
            for (int gx = 0; gx < 5; ++gx) {
                if ((rows[gy] & (0x10 >> gx)) == 0) continue;
                for (int sy = 0; sy < scale; ++sy) {
                    for (int sx = 0; sx < scale; ++sx) {
                        const int x = 12 + i * advance + gx * scale + sx, y = 10 + gy * scale + sy;
                        const int t = (y - 10) * 255 / (7 * scale);
                        put(image, x, y, 255, clampByte(230 - t / 2), clampByte(120 - t * 2 / 5));
                    }
                }
            }
        }
    }
    return image;
}

// A bright bevelled square; the tint gives it its colour.
AssetImage makeSpark() {
    AssetImage image = blank("spark.png", 10, 10, 4);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const int edge = std::min(std::min(x, y), std::min(9 - x, 9 - y));
            const uint8_t v = clampByte(150 + edge * 26);
            put(image, x, y, v, v, v);
        }
    }
    return image;
}

// Even-odd test of a point against a closed polygon, in exact integer arithmetic.
bool inside(const int (*poly)[2], int count, int x, int y) {
    bool in = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const int xi = poly[i][0], yi = poly[i][1], xj = poly[j][0], yj = poly[j][1];
        if ((yi > y) == (yj > y)) continue;
        // x < xi + (xj - xi) * (y - yi) / (yj - yi), multiplied out by (yj - yi) with its sign.
        const int64_t left = static_cast<int64_t>(x - xi) * (yj - yi),
                      right = static_cast<int64_t>(xj - xi) * (y - yi);
        if (yj > yi ? left < right : left > right) in = !in;
    }
    return in;
}

// A gray ship seen from above, nose to the right, with its mask (4x4 supersampled edges); the
// tint colours it.
void makeShip(AssetImage& colour, AssetImage& mask) {
    const int w = 96, h = 56;
    colour = blank("ship.png", w, h, 4);
    mask = blank("ship_alpha.png", w, h, 1);
    // The upper half, nose to tail, in pixels; the lower half is its mirror image. Coordinates are
    // kept in eighths of a pixel, the grid of the supersampling points' centres.
    static const int upper[][2] = {{94, 28}, {66, 22}, {44, 3}, {32, 3}, {40, 21},
                                   {16, 19}, {7, 8},   {2, 8},  {6, 28}};
    const int n = sizeof upper / sizeof upper[0];
    int outline[2 * n - 2][2];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        outline[count][0] = upper[i][0] * 8;
        outline[count++][1] = upper[i][1] * 8;
    }
    for (int i = n - 2; i >= 1; --i) {
        outline[count][0] = upper[i][0] * 8;
        outline[count++][1] = (h - upper[i][1]) * 8;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(outline, count, x * 8 + sx * 2 + 1, y * 8 + sy * 2 + 1);
            // Distances in half pixels: dy from the centre line, cx from the cockpit's centre.
            const int dy = std::abs(2 * y + 1 - h), cx = 2 * x + 1 - 124;
            int shade = 240 - dy * 8 / 5;
            // The cockpit: an ellipse of half-axes 10 and 4 pixels, darker towards the tail.
            if (cx * cx * 16 + dy * dy * 100 < 6400) shade = 100 + 3 * cx / 2;
            if (x < 8 && dy < 12) shade = 255; // engine glow
            const uint8_t v = clampByte(shade);
            put(colour, x, y, v, v, v);
            putGray(mask, x, y, clampByte(hits * 255 / 16));
        }
    }
}

} // namespace

const std::vector<BitmapEntry>& sceneBitmapList() {
    static const std::vector<BitmapEntry> entries = {
        {kTile, "tile.png", nullptr, 0, 0},
        {kOrb, "orb.png", "orb_alpha.png", 0, 0},
        {kTitle, "title.png", nullptr, 0, 0},
        {kSpark, "spark.png", nullptr, 0, 0},
        {kShip, "ship.png", "ship_alpha.png", 0, 0},
        {kPanel, "panel", nullptr, kPanelWidth, kPanelHeight},
        {kStars, "starfield", nullptr, kPanelWidth, kPanelHeight},
    };
    return entries;
}

std::vector<AssetImage> makeAssets() {
    std::vector<AssetImage> assets;
    assets.push_back(makeTile());
    AssetImage orb, orbMask, ship, shipMask;
    makeOrb(orb, orbMask);
    assets.push_back(orb);
    assets.push_back(orbMask);
    assets.push_back(makeTitle());
    assets.push_back(makeSpark());
    makeShip(ship, shipMask);
    assets.push_back(ship);
    assets.push_back(shipMask);
    return assets;
}

} // namespace demo
