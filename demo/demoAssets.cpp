#include "demoAssets.h"

#include <algorithm>
#include <cmath>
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

uint8_t clampByte(double v) {
    return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v))));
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

// A lit sphere and its soft-edged mask.
void makeOrb(AssetImage& colour, AssetImage& mask) {
    colour = blank("orb.png", 64, 64, 4);
    mask = blank("orb_alpha.png", 64, 64, 1);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double dx = (x + 0.5 - 32) / 30.0, dy = (y + 0.5 - 32) / 30.0;
            const double d2 = dx * dx + dy * dy;
            const double z = d2 < 1 ? std::sqrt(1 - d2) : 0;
            // Light from the upper left, plus a highlight.
            const double light = std::max(0.0, (-dx * 0.5 - dy * 0.6 + z * 0.62));
            const double spec = std::pow(std::max(0.0, light), 24) * 255;
            put(colour, x, y, clampByte(60 + 190 * light + spec), clampByte(30 + 120 * light + spec),
                clampByte(120 + 135 * light + spec));
            const double edge = (1.0 - std::sqrt(d2)) * 6.0; // soft over the outer sixth
            putGray(mask, x, y, clampByte(255 * std::min(1.0, std::max(0.0, edge))));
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
                        put(image, x, y, 255, clampByte(230 - t * 0.5), clampByte(120 - t * 0.4));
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

// Even-odd test of a point against a closed polygon.
bool inside(const double (*poly)[2], int count, double x, double y) {
    bool in = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const double xi = poly[i][0], yi = poly[i][1], xj = poly[j][0], yj = poly[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// A gray ship seen from above, nose to the right, with its mask (4x4 supersampled edges); the
// tint colours it.
void makeShip(AssetImage& colour, AssetImage& mask) {
    const int w = 96, h = 56;
    colour = blank("ship.png", w, h, 4);
    mask = blank("ship_alpha.png", w, h, 1);
    // The upper half, nose to tail; the lower half is its mirror image.
    static const double upper[][2] = {{94, 28}, {66, 22}, {44, 3}, {32, 3}, {40, 21},
                                      {16, 19}, {7, 8},   {2, 8},  {6, 28}};
    const int n = sizeof upper / sizeof upper[0];
    double outline[2 * n - 2][2];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        outline[count][0] = upper[i][0];
        outline[count++][1] = upper[i][1];
    }
    for (int i = n - 2; i >= 1; --i) {
        outline[count][0] = upper[i][0];
        outline[count++][1] = h - upper[i][1];
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(outline, count, x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            const double dy = std::fabs(y + 0.5 - h / 2.0);
            double shade = 240 - dy * 3.2;
            const double cx = (x + 0.5 - 62) / 10, cy = dy / 4;
            if (cx * cx + cy * cy < 1) shade = 70 + 60 * (cx + 1) / 2; // cockpit
            if (x < 8 && dy < 6) shade = 255;                          // engine glow
            const uint8_t v = clampByte(shade);
            put(colour, x, y, v, v, v);
            putGray(mask, x, y, clampByte(hits * 255.0 / 16));
        }
    }
}

} // namespace

const std::vector<BitmapSpec>& bitmapSpecs() {
    static const std::vector<BitmapSpec> specs = {
        {kTile, "tile.png", nullptr, 0, 0},
        {kOrb, "orb.png", "orb_alpha.png", 0, 0},
        {kTitle, "title.png", nullptr, 0, 0},
        {kSpark, "spark.png", nullptr, 0, 0},
        {kShip, "ship.png", "ship_alpha.png", 0, 0},
        {kPanel, "panel", nullptr, kPanelWidth, kPanelHeight},
        {kStars, "starfield", nullptr, kPanelWidth, kPanelHeight},
    };
    return specs;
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
