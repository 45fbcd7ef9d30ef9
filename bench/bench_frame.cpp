// A whole frame through the renderer, as a host drives it: clearFrame, a fixed scene (a tiled
// background of opaque blits, sprites through their alpha layers, tinted particles, a fading
// title, a tinted sprite with a layer) and renderFrame, on an 800x600 drawing area, windowed and in
// full screen at each depth. Counters: frames and drawn pixels per second. The present is the
// stand-in's, so the figure is what the plug-in costs on top of one memcpy of the frame.
#include "engine/gfxHost.h"
#include "host/Image.h"
#include "host/MemoryMgr.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"
#include "host/qoLogger.h"
#include "renderer/gfxRendererDD7.h"
#include "softddControl.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct FrameCase {
    const char* name;
    int desktopBits;
    bool fullscreen;
    softdd::Layout layout;
};

const FrameCase kCases[] = {
    {"windowed/32", 32, false, softdd::Layout::Rgb565},
    {"fullscreen/16-565", 32, true, softdd::Layout::Rgb565},
    {"fullscreen/16-555", 32, true, softdd::Layout::Rgb555},
    {"windowed/24", 24, false, softdd::Layout::Rgb565},
    {"fullscreen/32", 16, true, softdd::Layout::Rgb565},
};

// A colour image with a soft round alpha layer, deterministic.
void makeSprite(Image& colour, Image& alpha, int size, uint8_t red, uint8_t green, uint8_t blue) {
    std::vector<uint8_t> rgba(size_t(size) * size * 4), gray(size_t(size) * size);
    const int centre = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int dx = x - centre, dy = y - centre;
            const int distance = dx * dx + dy * dy;
            const int edge = centre * centre;
            uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = static_cast<uint8_t>(red ^ (x * 3));
            p[1] = static_cast<uint8_t>(green ^ (y * 5));
            p[2] = blue;
            p[3] = 255;
            // Layer bytes are transparency: 0 at the centre, 255 outside the disc.
            gray[size_t(y) * size + x] = distance >= edge ? 255 : static_cast<uint8_t>(distance * 255 / edge);
        }
    colour.setPixels(rgba.data(), static_cast<uint16_t>(size), static_cast<uint16_t>(size), 4);
    alpha.setPixels(gray.data(), static_cast<uint16_t>(size), static_cast<uint16_t>(size), 1);
}

class FrameScene {
public:
    explicit FrameScene(const FrameCase& c) {
        softdd::reset();
        softdd::setLayout(c.layout);
        softdd::setDesktopMode(1024, 768, c.desktopBits);
        gfxHost::setWindowSize(kWidth, kHeight);
        _window = gfxHost::createWindow(100, 80, kWidth, kHeight);
        char path[] = "/tmp/gfxdd7-bench-frame-XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        _settingsPath = path;
        _preferences = new gfxPreferences("Graphics", _settingsPath.c_str());
        WritePrivateProfileStringA("Graphics", "Fullscreen", c.fullscreen ? "1" : "0", _settingsPath.c_str());
        WritePrivateProfileStringA("Graphics", "ColorBits",
                                   c.fullscreen ? (c.desktopBits == 32 ? "16" : "32") : "32",
                                   _settingsPath.c_str());
        _subsystem = CreateGfxSubsystem();
        _renderer = _subsystem ? _subsystem->renderer() : nullptr;
        if (!_renderer || !_renderer->initialize(_preferences, _window)) {
            _renderer = nullptr;
            return;
        }
        gfxHost::setRenderer(_renderer);
        Image colour, alpha;
        makeSprite(colour, alpha, 64, 40, 90, 160);
        _tile = load(colour, nullptr, "tile");
        makeSprite(colour, alpha, 64, 200, 60, 220);
        _sprite = load(colour, &alpha, "sprite");
        makeSprite(colour, alpha, 8, 255, 255, 255);
        _spark = load(colour, nullptr, "spark");
        makeSprite(colour, alpha, 256, 230, 180, 90);
        _title = load(colour, nullptr, "title");
    }

    ~FrameScene() {
        for (gfxBitmap* bitmap : {_tile, _sprite, _spark, _title})
            delete bitmap;
        if (_renderer) _renderer->shutdown();
        gfxHost::setRenderer(nullptr);
        delete _subsystem;
        delete _preferences;
        std::remove(_settingsPath.c_str());
        softdd::reset();
    }

    bool ready() const { return _renderer && _tile && _sprite && _spark && _title; }

    // One frame; returns the pixels the scene asked to draw.
    int64_t frame(int number) {
        _renderer->clearFrame(0);
        int64_t pixels = 0;
        for (int y = 0; y < kHeight; y += 64)
            for (int x = 0; x < kWidth; x += 64) {
                _tile->blit(x, y, 0, 0, 64, 64);
                pixels += 64 * 64;
            }
        const uint8_t tint[3] = {static_cast<uint8_t>(number * 7), 200,
                                 static_cast<uint8_t>(255 - number * 3)};
        for (int i = 0; i < 16; ++i) {
            _sprite->blitAlphaLayer((i * 97 + number * 3) % kWidth - 32, (i * 53) % kHeight, 0, 0, 64, 64,
                                    220);
            pixels += 64 * 64;
        }
        for (int i = 0; i < 64; ++i) {
            _spark->blitTinted((i * 37 + number) % kWidth, (i * 71 + number * 2) % kHeight, 0, 0, 8, 8, tint,
                               200);
            pixels += 8 * 8;
        }
        _title->blitAlpha(kWidth / 2 - 128, 20, 0, 0, 256, 64, static_cast<uint8_t>(number * 5));
        _sprite->blitTintedAlphaLayer((number * 5) % kWidth, kHeight / 2, 0, 0, 64, 64, tint, 255);
        pixels += 256 * 64 + 64 * 64;
        _renderer->renderFrame();
        return pixels;
    }

private:
    gfxBitmap* load(Image& colour, Image* alpha, const char* name) {
        gfxBitmap* bitmap = _renderer->createBitmap();
        if (bitmap && !bitmap->load(&colour, alpha, name, alpha ? name : nullptr)) {
            delete bitmap;
            return nullptr;
        }
        return bitmap;
    }

    HWND _window = nullptr;
    std::string _settingsPath;
    gfxPreferences* _preferences = nullptr;
    gfxSubsystem* _subsystem = nullptr;
    gfxRenderer* _renderer = nullptr;
    gfxBitmap* _tile = nullptr;
    gfxBitmap* _sprite = nullptr;
    gfxBitmap* _spark = nullptr;
    gfxBitmap* _title = nullptr;
};

void BM_Frame(benchmark::State& state, const FrameCase& c) {
    qoLogger::setTerminal(nullptr, false);
    FrameScene scene(c);
    if (!scene.ready()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    int number = 0;
    int64_t pixels = 0;
    for (auto _ : state)
        pixels += scene.frame(number++);
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

const int kRegistered = [] {
    for (const FrameCase& c : kCases)
        benchmark::RegisterBenchmark((std::string("frame/") + c.name).c_str(), [&c](benchmark::State& state) {
            BM_Frame(state, c);
        })->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
