// The whole-frame scene, once for every renderer that draws it: a clear, a tiled background of
// opaque 64x64 blits over the whole drawing area, 16 sprites through their alpha layers at alpha
// 220, 64 tinted 8x8 sparks at alpha 200, the top 256x64 of a title fading in, a tinted sprite through its
// layer at alpha 255, and the present. Positions, tints and the title's alpha move with the frame
// number; sprites hang over the edges now and then, so clipping is part of the work.
//
// A renderer draws it through a FrameTarget. The art is made here, deterministically, so that every
// renderer draws the same pixels: colour in bytes red, green, blue, alpha (255) per pixel, and for
// the sprite a layer of one byte per pixel, transparency as the plug-in's layers hold it (0 at the
// centre, 255 outside the disc).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct FrameArt {
    int size = 0;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> layer; // empty for art drawn without a layer
};

enum class Art : uint8_t { Tile, Sprite, Spark, Title, Count };
const FrameArt& frameArt(Art art);

// The constant alphas the scene draws its layered sprites with, so that a renderer whose only
// per-pixel alpha is an alpha channel can make it beforehand from the layer.
constexpr uint8_t kSpriteAlpha = 220;
constexpr uint8_t kTintedSpriteAlpha = 255;

enum class Phase : uint8_t { Clear, Tiles, Sprites, Sparks, Title, TintedSprite, Present, Count };
const char* phaseName(Phase phase);

// Time per phase, summed over the frames of a run.
class PhaseClock {
public:
    void start() { _last = Clock::now(); }
    void mark(Phase phase) {
        const Clock::time_point now = Clock::now();
        _nanoseconds[static_cast<int>(phase)] +=
            std::chrono::duration<double, std::nano>(now - _last).count();
        _last = now;
    }
    double nanoseconds(Phase phase) const { return _nanoseconds[static_cast<int>(phase)]; }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point _last;
    std::array<double, static_cast<int>(Phase::Count)> _nanoseconds{};
};

// One renderer's way of drawing the scene. Everything is made when it is constructed; the calls
// are the timed work. finish() completes what a renderer may have queued, so that a phase's time
// is its own.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual bool ready() const = 0;
    virtual void clear() = 0;
    // The top-left width x height pixels of the art at (x, y), as the plug-in's bitmap operations.
    virtual void blit(Art art, int x, int y, int width, int height) = 0;
    virtual void blitAlpha(Art art, int x, int y, int width, int height, uint8_t alpha) = 0;
    virtual void blitAlphaLayer(Art art, int x, int y, int width, int height, uint8_t alpha) = 0;
    virtual void blitTinted(Art art, int x, int y, int width, int height, const uint8_t tint[3],
                            uint8_t alpha) = 0;
    virtual void blitTintedAlphaLayer(Art art, int x, int y, int width, int height, const uint8_t tint[3],
                                      uint8_t alpha) = 0;
    virtual void finish() {}
    virtual void present() = 0;
};

// Draws frame `number` of the scene on a width x height drawing area; returns the pixels it asked
// to draw. With a clock, each phase's time is added to it.
int64_t drawFrame(FrameTarget& target, int number, int width, int height, PhaseClock* clock);

// The peers that draw the scene with their own renderer into memory of the same format and size:
// bits 16 (565) or 32 (XRGB).
struct FramePeer {
    const char* name;
    std::unique_ptr<FrameTarget> (*make)(int width, int height, int bits);
};
const std::vector<FramePeer>& framePeers();

} // namespace bench
