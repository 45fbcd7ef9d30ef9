// A whole frame, as a game draws it: the scene of support/frameScene.h (clear, tiles, layered
// sprites, tinted sparks, the fading title, the tinted layered sprite, present), through the
// plug-in on the stand-in as a host drives it (clearFrame, the bitmaps' blits, renderFrame), and
// through each frame peer (SDL2's software renderer) into memory of the same format and size.
//
// Names are frame/<mode>/<size>/<contender>: mode windowed-16 (565), windowed-24, windowed-32,
// fullscreen-16-565, fullscreen-16-555, fullscreen-32; contender gfxdd7 or peer.<name>, the peers
// at 16 and 32 bits windowed, 800x600 and 1920x1080. Counters: frames and drawn pixels per second,
// and per phase the microseconds a frame spends on it (us.<phase>). The plug-in's present is the
// stand-in's, one copy of the frame into the desktop; the peers' present is one copy as well.
#include "engine/gfxHost.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostImage.h"
#include "host/MemoryMgr.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"
#include "engine/gfxHostLog.h"
#include "renderer/gfxRendererDD7.h"
#include "softddControl.h"
#include "support/frameScene.h"
#include "support/hostRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace bench;

namespace {

struct FrameCase {
    const char* name;
    int desktopBits;
    bool fullscreen;
    softdd::Layout layout;
    int width, height;
    int peerBits; // the depth the frame peers draw at, 0 for none
};

const FrameCase kCases[] = {
    {"windowed-16", 16, false, softdd::Layout::Rgb565, 800, 600, 16},
    {"windowed-32", 32, false, softdd::Layout::Rgb565, 800, 600, 32},
    {"windowed-16", 16, false, softdd::Layout::Rgb565, 1920, 1080, 16},
    {"windowed-32", 32, false, softdd::Layout::Rgb565, 1920, 1080, 32},
    {"windowed-24", 24, false, softdd::Layout::Rgb565, 800, 600, 0},
    {"fullscreen-16-565", 32, true, softdd::Layout::Rgb565, 800, 600, 0},
    {"fullscreen-16-555", 32, true, softdd::Layout::Rgb555, 800, 600, 0},
    {"fullscreen-32", 16, true, softdd::Layout::Rgb565, 800, 600, 0},
};

// The scene through the plug-in, as a host drives it.
class PluginFrame : public FrameTarget {
public:
    // In full screen the settings ask for the depth the desktop does not have, so that the mode
    // changes. The journal is off: a display system keeps none, and its growth would be timed here.
    explicit PluginFrame(const FrameCase& c)
        : _rig({c.layout, c.desktopBits, c.width, c.height, c.fullscreen,
                c.fullscreen ? (c.desktopBits == 32 ? 16 : 32) : 32, false}),
          _renderer(_rig.renderer()) {
        if (!_renderer) return;
        for (int a = 0; a < static_cast<int>(Art::Count); ++a)
            _bitmaps[a] = _rig.keep(load(frameArt(static_cast<Art>(a)), a));
    }

    bool ready() const override {
        for (gfxBitmap* bitmap : _bitmaps)
            if (!bitmap) return false;
        return _renderer != nullptr;
    }

    void clear() override { _renderer->clearFrame(0); }
    void blit(Art art, int x, int y, int w, int h) override { of(art)->blit(x, y, 0, 0, w, h); }
    void blitAlpha(Art art, int x, int y, int w, int h, uint8_t alpha) override {
        of(art)->blitAlpha(x, y, 0, 0, w, h, alpha);
    }
    void blitAlphaLayer(Art art, int x, int y, int w, int h, uint8_t alpha) override {
        of(art)->blitAlphaLayer(x, y, 0, 0, w, h, alpha);
    }
    void blitTinted(Art art, int x, int y, int w, int h, const uint8_t tint[3], uint8_t alpha) override {
        of(art)->blitTinted(x, y, 0, 0, w, h, tint, alpha);
    }
    void blitTintedAlphaLayer(Art art, int x, int y, int w, int h, const uint8_t tint[3],
                              uint8_t alpha) override {
        of(art)->blitTintedAlphaLayer(x, y, 0, 0, w, h, tint, alpha);
    }
    void present() override { _renderer->renderFrame(); }

private:
    gfxBitmap* of(Art art) const { return _bitmaps[static_cast<int>(art)]; }

    gfxBitmap* load(const FrameArt& art, int index) {
        static const char* const names[] = {"tile", "sprite", "spark", "title"};
        gfxHostImage colour, layer;
        const uint16_t size = static_cast<uint16_t>(art.size);
        colour.setPixels(art.rgba.data(), size, size, 4);
        if (!art.layer.empty()) layer.setPixels(art.layer.data(), size, size, 1);
        gfxBitmap* bitmap = _renderer->createBitmap();
        const char* name = names[index];
        if (bitmap && !bitmap->load(&colour, art.layer.empty() ? nullptr : &layer, name,
                                    art.layer.empty() ? nullptr : name)) {
            delete bitmap;
            return nullptr;
        }
        return bitmap;
    }

    HostRig _rig;
    gfxRenderer* _renderer = nullptr;
    gfxBitmap* _bitmaps[static_cast<int>(Art::Count)] = {};
};

void runFrames(benchmark::State& state, FrameTarget& target, const FrameCase& c) {
    if (!target.ready()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    int number = 0;
    int64_t pixels = 0;
    PhaseClock clock;
    for (auto _ : state)
        pixels += drawFrame(target, number++, c.width, c.height, &clock);
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
    for (int p = 0; p < static_cast<int>(Phase::Count); ++p)
        state.counters[std::string("us.") + phaseName(static_cast<Phase>(p))] =
            clock.nanoseconds(static_cast<Phase>(p)) / 1000.0 / std::max(frames, 1.0);
}

std::string nameOf(const FrameCase& c, const std::string& contender) {
    return std::string("frame/") + c.name + "/" + std::to_string(c.width) + "x" + std::to_string(c.height) +
           "/" + contender;
}

const int kRegistered = [] {
    for (const FrameCase& c : kCases) {
        benchmark::RegisterBenchmark(nameOf(c, "gfxdd7").c_str(), [&c](benchmark::State& state) {
            gfxHostLog::setTerminal(nullptr, false);
            PluginFrame target(c);
            runFrames(state, target, c);
        })->Unit(benchmark::kMicrosecond);
        if (!c.peerBits) continue;
        for (const FramePeer& peer : framePeers())
            benchmark::RegisterBenchmark(nameOf(c, std::string("peer.") + peer.name).c_str(),
                                         [&c, &peer](benchmark::State& state) {
                                             std::unique_ptr<FrameTarget> target =
                                                 peer.make(c.width, c.height, c.peerBits);
                                             runFrames(state, *target, c);
                                         })
                ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
