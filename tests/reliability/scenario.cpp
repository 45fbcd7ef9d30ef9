#include "scenario.h"
#include "testFiles.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostLog.h"

#include "engine/gfxHost.h"
#include "engine/gfxHostRecovery.h"
#include "engine/gfxPng.h"
#include "engine/gfxHostMemory.h"
#include "host/Platform.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"
#include "renderer/gfxRendererDD7.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>

namespace {

const char* const kSection = "Graphics";
const char* const kCanvas = "canvas";
const char* const kDots = "dots";
constexpr int kTileSide = 32;
constexpr int kSpriteSide = 24;
constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 48;
// The colour ramp in draw multiplies a coordinate by 16, so 16 is the largest side that does not
// wrap: 15 * 16 = 240 fits a byte, while a coordinate of 16 would give 256 and come out as 0.
constexpr int kDotsSide = 16;

std::vector<uint8_t> pattern(int width, int height, int channels, int seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    // The i >> 5 term keeps the bytes from repeating every 256, as i * 37 alone would. With seed
    // 1, byte 0 is 101, byte 1 is 138 and byte 32 is (1184 + 101 + 11) & 0xff = 16.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 37 + seed * 101 + (i >> 5) * 11) & 0xff);
    // Four-channel images are made fully opaque, so varying transparency comes only from the
    // separate one-channel alpha image or from the opacity passed to a blit.
    if (channels == 4)
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    return pixels;
}

void writeImage(const std::string& path, int side, int channels, int seed) {
    const std::vector<uint8_t> pixels = pattern(side, side, channels, seed);
    std::string error;
    if (!gfxWritePng(path.c_str(), side, side, channels, pixels.data(), side * channels, &error))
        throw std::runtime_error("cannot write " + path + ": " + error);
}

// The display the scenario runs on: a 1024x768 desktop at 32 bits; the window's size exists in
// the mode list at 16 bits only, so that a switch to full screen lands on 16 bits after testing
// the desktop's depth first.
void configureDisplay() {
    softdd::DeviceConfig device;
    device.description = "Primary Display Driver";
    device.name = "display";
    for (int bpp : {16, 24, 32})
        device.modes.push_back({1024, 768, bpp, 60});
    device.modes.push_back({Scenario::kWindowWidth, Scenario::kWindowHeight, 16, 60});
    device.modes.push_back({Scenario::kWindowWidth, Scenario::kWindowHeight, 16, 75});
    softdd::configureDevices({device});
    softdd::setDesktopMode(1024, 768, 32);
}

// The scenario's host: the reference host's own recovery (the demo's), with every step it takes
// recorded, and the scenario's picture drawn each frame from whatever bitmaps are there.
class Host : public gfxHostRecovery::Observer {
public:
    // Keeps references to the renderer, memory manager and outcome, so all three must outlive the
    // Host; run ensures this by scoping it in an inner block.
    Host(gfxRenderer& renderer, HWND window, gfxHostPreferences& preferences, const std::string& dir,
         gfxHostMemoryMgr& memory, ScenarioOutcome& outcome)
        : _renderer(renderer), _window(window), _memory(memory), _outcome(outcome),
          _recovery(renderer, window, preferences, this), _tile(dir + "/tile.png"),
          _sprite(dir + "/sprite.png"), _spriteAlpha(dir + "/sprite-alpha.png") {}

    bool start() { return _recovery.start(0); }

    void loadBitmaps() {
        // Two kinds of request: tile and sprite are named by the path of their PNG, canvas and
        // dots by a plain key with a size. The same names serve later as the keys for find. The
        // order of the requests is part of the scenario, since reordering them would shift which
        // operation a given call or request number hits.
        gfxHostRecovery::Wanted tile, sprite, canvas, dots;
        tile.name = _tile;
        sprite.name = _sprite;
        sprite.alphaName = _spriteAlpha;
        canvas.name = kCanvas;
        canvas.width = kCanvasWidth;
        canvas.height = kCanvasHeight;
        dots.name = kDots;
        dots.width = dots.height = kDotsSide;
        for (const gfxHostRecovery::Wanted* wanted : {&tile, &sprite, &canvas, &dots})
            _recovery.want(*wanted);
    }

    // Messages first, then the host's work between frames, then the picture.
    void frame(int number) {
        ScenarioFrame record;
        record.begin = now();
        Platform::MessagePump();
        // Must come before draw, because it can remake missing bitmaps and replace all of them
        // after a display change.
        _recovery.prepareFrame();
        _renderer.clearFrame(0);
        draw(number);
        record.presented = _renderer.renderFrame() == 1;
        record.picture = softdd::screenDigest(_window);
        record.end = now();
        _outcome.frames.push_back(record);
        // Adds 0 or 1; a return value from renderFrame other than 1 counts as not presented.
        _outcome.presented += record.presented;
    }

    void switchTo(bool fullscreen) { _recovery.switchTo(fullscreen); }

    // What a host can see of its bitmaps after the last frame: missing ones, and a layer missing.
    std::vector<std::string> lostBitmaps() const { return _recovery.missing(); }

    // Bitmaps belong to the display: deleted before the renderer shuts down.
    void deleteBitmaps() { _recovery.deleteBitmaps(); }

    // There is a single slot for the start, so steps must not nest: an inner step would overwrite
    // the start of the outer one.
    void stepBegins(const std::string&) override { _stepBegin = now(); }
    void stepEnded(const std::string& name, bool succeeded) override {
        ScenarioStep record;
        record.name = name;
        record.begin = _stepBegin;
        record.succeeded = succeeded;
        record.end = now();
        // A frame is appended only when it finishes, so a step taken inside prepareFrame gets the
        // index of the frame in progress. A switch made after the first six frames gets 6, the
        // first frame of the next phase.
        record.nextFrame = _outcome.frames.size();
        _outcome.steps.push_back(record);
    }

private:
    // Counts work done, not time, which lets positions be compared between runs.
    ScenarioClock now() const { return {softdd::callCount(), _memory.requestCount()}; }

    void draw(int number) {
        // Looked up afresh every frame, since a switch or rebuild replaces the bitmap objects and
        // a kept pointer would dangle. A null result skips just the groups that need that bitmap.
        gfxBitmap* tile = _recovery.find(_tile);
        gfxBitmap* sprite = _recovery.find(_sprite);
        gfxBitmap* canvas = _recovery.find(kCanvas);
        gfxBitmap* dots = _recovery.find(kDots);
        const uint8_t tint[3] = {255, 160, 40};
        const int shift = number % 5;

        if (tile) {
            tile->blit(-8 + shift, -8, 0, 0, kTileSide, kTileSide);
            // Crosses the window's right and bottom edges: x runs from 300 to 332 in a width of
            // 320, y from 228 to 260 in a height of 240. The blit above crosses the top left
            // corner in the same way.
            tile->blit(Scenario::kWindowWidth - 20, Scenario::kWindowHeight - 12, 0, 0, kTileSide, kTileSide);
        }
        if (sprite) {
            sprite->blitAlpha(10 + shift, 10, 0, 0, kSpriteSide, kSpriteSide, 128);
            sprite->blitAlphaLayer(40, 10 + shift, 0, 0, kSpriteSide, kSpriteSide, 200);
            sprite->blitTinted(70, 10, 2, 2, kSpriteSide - 4, kSpriteSide - 4, tint, 180);
            sprite->blitTintedAlphaLayer(-6, Scenario::kWindowHeight - 10, 0, 0, kSpriteSide, kSpriteSide,
                                         tint, 255);
        }
        if (canvas && tile && sprite) {
            // Covered by tiles first, so the canvas shows the same for every frame of this number.
            tile->setTarget(canvas);
            sprite->setTarget(canvas);
            // Four tiles, at 0 and 32 on both axes, cover the 64x48 canvas; the lower row
            // overhangs it by 16 pixels, so clipping against a bitmap target is exercised too.
            for (int y = 0; y < kCanvasHeight; y += kTileSide)
                for (int x = 0; x < kCanvasWidth; x += kTileSide)
                    tile->blit(x, y, 0, 0, kTileSide, kTileSide);
            sprite->blitAlphaLayer(kCanvasWidth - 12, 4 + shift, 0, 0, kSpriteSide, kSpriteSide, 255);
            sprite->blitTinted(8, kCanvasHeight - 12, 0, 0, kSpriteSide, kSpriteSide, tint, 90);
            // Targets must go back to null before the next frame, or its tile and sprite blits
            // would still land in the canvas instead of the window.
            tile->setTarget(nullptr);
            sprite->setTarget(nullptr);
            canvas->blit(150, 100, 0, 0, kCanvasWidth, kCanvasHeight);
            canvas->blitAlpha(230, 100, 0, 0, kCanvasWidth, kCanvasHeight, 160);
        }
        if (dots) {
            gfxLockInfo info = {};
            dots->lock(&info);
            // Nothing is pushed when the lock gives no bits, so depths can hold fewer entries than
            // frames and its indexes then stop matching frame numbers.
            if (info.bits) _outcome.depths.push_back(info.bitsPerPixel);
            for (int y = 0; y < kDotsSide; ++y)
                for (int x = 0; x < kDotsSide; ++x) {
                    // The third channel wraps as frames go on: frame 6 gives 240, frame 7 gives
                    // 280 - 256 = 24.
                    const uint8_t rgb[3] = {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                                            static_cast<uint8_t>(number * 40)};
                    dots->setPixel(x, y, rgb);
                }
            uint8_t back[3] = {0, 0, 0};
            dots->getPixel(kDotsSide / 2, kDotsSide / 2, back);
            dots->unlock();
            dots->blit(200, 40, 0, 0, kDotsSide, kDotsSide);
        }
    }

    gfxRenderer& _renderer;
    HWND _window;
    gfxHostMemoryMgr& _memory;
    ScenarioOutcome& _outcome;
    // Declared after _memory and _outcome, which the observer callbacks use, so both references
    // are bound before this object receives the Host as its observer.
    gfxHostRecovery _recovery;
    const std::string _tile, _sprite, _spriteAlpha;
    ScenarioClock _stepBegin;
};

// The number is taken by reference so that it runs on across phases: 0 to 5, then 6 to 11, up to
// 29 after the fifth call. Restarting it would change the pictures drawn.
void playFrames(Host& host, int& frameNumber) {
    for (int i = 0; i < Scenario::kFramesPerPhase; ++i)
        host.frame(frameNumber++);
}

} // namespace

Scenario::Scenario(const std::string& directory)
    : _dir(directory), _settingsPath(directory + "/settings.ini") {
    // A failed write throws out of the constructor, so no Scenario exists without its images. The
    // alpha image has the sprite's side length and a single channel.
    writeImage(_dir + "/tile.png", kTileSide, 4, 1);
    writeImage(_dir + "/sprite.png", kSpriteSide, 4, 2);
    writeImage(_dir + "/sprite-alpha.png", kSpriteSide, 1, 3);
}

ScenarioOutcome Scenario::run(const std::function<void(gfxHostMemoryMgr&)>& arm, bool keepJournal) const {
    softdd::reset();
    gfxHost::reset();
    configureDisplay();
    softdd::setJournalEnabled(keepJournal);
    gfxHostLog::clearCapture();
    {
        // Truncating drops whatever mode the previous run left in the file, and the enclosing
        // block closes the stream, so the text is on disk before the preferences use the path.
        std::ofstream settings(_settingsPath, std::ios::binary | std::ios::trunc);
        settings << "[" << kSection << "]\nFullscreen=0\n";
    }
    gfxHostPreferences preferences(kSection, _settingsPath.c_str());
    HWND window = gfxHost::createWindow(100, 80, kWindowWidth, kWindowHeight);

    gfxHostMemoryMgr memory;
    MemoryMgr* const previousMemory = g_MemoryPtr;
    // Has to be in place before the subsystem is created, so that requests made through the global
    // pointer are counted, and can be refused, by this run's manager.
    g_MemoryPtr = &memory;
    arm(memory);

    ScenarioOutcome outcome;
    gfxSubsystem* subsystem = gfxHostRecovery::createSubsystem(&CreateGfxSubsystem);
    // If creation was refused for good, the whole life is skipped, yet the measurements below are
    // still taken and started stays false.
    if (subsystem) {
        gfxRenderer& renderer = *subsystem->_renderer;
        gfxHost::setRenderer(&renderer);
        {
            Host host(renderer, window, preferences, _dir, memory, outcome);
            int frameNumber = 0;
            outcome.started = host.start();
            // A start-up that failed for good still leaves objects for shutdown to release.
            if (outcome.started) {
                host.loadBitmaps();
                playFrames(host, frameNumber);
                host.switchTo(true);
                playFrames(host, frameNumber);
                // Keeps the desktop's 1024x768 but at 24 bits, a mode configureDisplay lists. The
                // frames that follow, not this call, give the host its chance to react.
                softdd::changeDisplayModeExternally(1024, 768, 24);
                playFrames(host, frameNumber);
                host.switchTo(false);
                playFrames(host, frameNumber);
                // Followed in windowed mode too: the chain, and with it every bitmap, at 24 bits.
                softdd::changeDisplayModeExternally(1024, 768, 24);
                playFrames(host, frameNumber);
                outcome.lost = host.lostBitmaps();
            }
            host.deleteBitmaps();
            renderer.shutdown();
        }
        gfxHost::setRenderer(nullptr);
        gfxHostDeleteSubsystem(subsystem);
    }
    outcome.settings = testsupport::fileText(_settingsPath);

    outcome.calls = softdd::callCount();
    outcome.memoryRequests = memory.requestCount();
    // Keeps the last category with a refusal, so the result is unambiguous only while a run
    // refuses requests of one category.
    for (int c = 0; c < gfxHostMemoryMgr::kCategoryCount; ++c)
        if (memory.stats(c).refusals) outcome.refusedCategory = c;
    outcome.live = softdd::liveObjects();
    outcome.outstandingBlocks = memory.outstandingBlocks();
    outcome.wrongFrees = memory.wrongCategoryFrees();
    // Done before the log is copied, so that anything the report logs is part of the outcome.
    if (outcome.outstandingBlocks) memory.reportOutstanding();
    outcome.log = gfxHostLog::captured();
    if (keepJournal) outcome.journal = softdd::journal();

    // The manager is a local of this function, so the global pointer must stop naming it before
    // the return. The resets follow the measurements because they would disturb the counts.
    g_MemoryPtr = previousMemory;
    gfxHost::reset();
    softdd::reset();
    return outcome;
}

bool reportsDirectDrawError(const std::vector<gfxHostLog::Entry>& log, const char* name) {
    // The closing colon makes the whole name match, so a name that merely begins another one is
    // not mistaken for it.
    const std::string prefix = std::string("DirectDraw: ") + name + ":";
    for (const gfxHostLog::Entry& entry : log)
        if (entry.level == 2 && entry.text.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

const char* injectedCodeName(HRESULT code) {
    switch (code) {
    case DDERR_GENERIC:
        return "DDERR_GENERIC";
    case DDERR_SURFACELOST:
        return "DDERR_SURFACELOST";
    case DDERR_WASSTILLDRAWING:
        return "DDERR_WASSTILLDRAWING";
    default:
        // A newly injected code needs its own case above; until then it is named "?" and cannot be
        // told apart from other unlisted codes.
        return "?";
    }
}
