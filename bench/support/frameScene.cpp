/*
 * Draws one repeatable benchmark frame through a FrameTarget and supplies the art it uses.
 * drawFrame runs the phases in enum order, and a clock, when given, is marked as each one ends.
 * Art and peer list are function statics, built on first use and shared afterwards. Width and
 * height must be positive, since positions are taken modulo both.
 */
#include "frameScene.h"

#include "peers/peers.h"

namespace bench {

namespace {

// A colour image with a soft round layer.
FrameArt makeArt(int size, uint8_t red, uint8_t green, uint8_t blue, bool layered) {
    FrameArt art;
    art.size = size;
    art.rgba.resize(static_cast<size_t>(size) * size * 4);
    if (layered) art.layer.resize(static_cast<size_t>(size) * size);
    const int centre = size / 2;
    const int edge = centre * centre;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &art.rgba[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = static_cast<uint8_t>(red ^ (x * 3));
            p[1] = static_cast<uint8_t>(green ^ (y * 5));
            p[2] = blue;
            p[3] = 255;
            if (!layered) continue;
            const int dx = x - centre, dy = y - centre;
            const int distance = dx * dx + dy * dy;
            // With size 64, edge is 32 * 32 = 1024; a pixel 16 right of the centre has distance
            // 256 and gets 256 * 255 / 1024 = 63.
            art.layer[static_cast<size_t>(y) * size + x] =
                distance >= edge ? 255 : static_cast<uint8_t>(distance * 255 / edge);
        }
    return art;
}

} // namespace

const FrameArt& frameArt(Art art) {
    // Indexed by Art, so the order must follow the enum.
    static const FrameArt all[] = {
        makeArt(64, 40, 90, 160, false),
        makeArt(64, 200, 60, 220, true),
        makeArt(8, 255, 255, 255, false),
        makeArt(256, 230, 180, 90, false),
    };
    return all[static_cast<int>(art)];
}

const char* phaseName(Phase phase) {
    static const char* const names[] = {"clear", "tiles", "sprites", "sparks", "title", "tinted", "present"};
    return names[static_cast<int>(phase)];
}

int64_t drawFrame(FrameTarget& target, int number, int width, int height, PhaseClock* clock) {
    auto mark = [&](Phase phase) {
        if (!clock) return;
        // Queued work must complete before the clock is read, or its time would fall into the next
        // phase.
        target.finish();
        clock->mark(phase);
    };
    if (clock) clock->start();
    int64_t pixels = 0;
    target.clear();
    mark(Phase::Clear);
    for (int y = 0; y < height; y += 64)
        for (int x = 0; x < width; x += 64) {
            target.blit(Art::Tile, x, y, 64, 64);
            // Whole tiles count even where clipped: 640x480 takes 10 columns and 8 rows, 327680
            // pixels, though the last row hangs over by 32.
            pixels += 64 * 64;
        }
    mark(Phase::Tiles);
    const uint8_t tint[3] = {static_cast<uint8_t>(number * 7), 200, static_cast<uint8_t>(255 - number * 3)};
    for (int i = 0; i < 16; ++i) {
        target.blitAlphaLayer(Art::Sprite, (i * 97 + number * 3) % width - 32, (i * 53) % height, 64, 64,
                              kSpriteAlpha);
        pixels += 64 * 64;
    }
    mark(Phase::Sprites);
    for (int i = 0; i < 64; ++i) {
        target.blitTinted(Art::Spark, (i * 37 + number) % width, (i * 71 + number * 2) % height, 8, 8, tint,
                          200);
        pixels += 8 * 8;
    }
    mark(Phase::Sparks);
    // The cast wraps: frame 51 gives alpha 255, frame 52 gives 260 - 256 = 4, and the fade
    // restarts.
    target.blitAlpha(Art::Title, width / 2 - 128, 20, 256, 64, static_cast<uint8_t>(number * 5));
    pixels += 256 * 64;
    mark(Phase::Title);
    target.blitTintedAlphaLayer(Art::Sprite, (number * 5) % width, height / 2, 64, 64, tint,
                                kTintedSpriteAlpha);
    pixels += 64 * 64;
    mark(Phase::TintedSprite);
    target.present();
    mark(Phase::Present);
    return pixels;
}

const std::vector<FramePeer>& framePeers() {
    static const std::vector<FramePeer> peers = {
#ifdef GFXDD7_BENCH_SDL2
        {"sdl2", makeSdl2Frame},
#endif
    };
    return peers;
}

} // namespace bench
