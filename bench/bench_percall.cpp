// What one blend call costs a host beside its pixels, at 1x1 and 8x8, and where it goes: the whole
// slot call through the public interface on the stand-in, and apart from it, on the same bitmaps'
// surfaces, the two lock and unlock pairs the blend makes (own surface at the source rectangle,
// target at the destination, as the plug-in makes them), the destination clipping, and the kernel
// alone on the same memory. What is left of the call is the plug-in's own path (slot dispatch,
// checks, the kernel's lookup, the job).
//
// Names are percall/<operation>/<layout>/<size>/<part>, part host, kernel, locks or clip (locks
// and clip do not depend on the operation and are named with operation "any"); the .journal parts
// run the same with the stand-in's call journal on, as the tests have it. The counter "ns" is the
// wall time of one call. The layout x888-lanes is the MMX class's alpha-layer blend; x888 is the
// class createBitmap picks at 32 bits (the MMX class, whose other blends are the 32-bit ones).
#include "bitmaps/gfxBitmapDD7.h"
#include "host/gfxBitmap.h"
#include "softddControl.h"
#include "support/hostRig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace bench;

namespace {

using Clock = std::chrono::steady_clock;

enum class Part { Host, Kernel, Locks, Clip };
const char* const kPartNames[] = {"host", "kernel", "locks", "clip"};

struct Case {
    std::string name;
    Layout layout;
    bool lanes;
    SceneSize size;
    gfxBlendOp op;
    Part part;
    bool journal;
};

struct Rigged {
    std::string key;
    std::unique_ptr<HostContender> host;
};
Rigged current;

HostContender* hostFor(const Case& c) {
    const std::string key = std::to_string(static_cast<int>(c.layout)) + "/" +
                            std::to_string(static_cast<int>(c.size)) + "/" +
                            std::to_string(static_cast<int>(c.op)) + "/" + std::to_string(c.journal);
    if (current.key == key) return current.host.get();
    current = Rigged{};
    Scene& scene = sceneFor(c.layout, c.size);
    scene.restoreTargets();
    current.host = std::make_unique<HostContender>(c.op, scene, true);
    softdd::setJournalEnabled(c.journal);
    current.key = key;
    return current.host->ready() ? current.host.get() : nullptr;
}

gfxBlendKernel kernelOf(const Case& c) {
    if (c.lanes) return gfxAlphaLayerLanesKernel();
    return gfxFindBlendKernel(c.op, kernelLayout(c.layout));
}

void run(benchmark::State& state, const Case& c) {
    HostContender* host = hostFor(c);
    if (!host) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    const Scene& scene = sceneFor(c.layout, c.size);
    const int x = scene.x, y = scene.y, w = scene.geometry.width, h = scene.geometry.height;
    const Clock::time_point start = Clock::now();
    switch (c.part) {
    case Part::Host:
        for (auto _ : state)
            host->draw(0);
        break;
    case Part::Kernel: {
        const gfxBlendKernel kernel = kernelOf(c);
        const gfxBlendJob job = host->job(0);
        for (auto _ : state)
            kernel(job);
        break;
    }
    case Part::Locks: {
        IDirectDrawSurface7* own = surfaceOf(host->source(0));
        IDirectDrawSurface7* onto = surfaceOf(host->target(0));
        RECT from = {0, 0, w, h}, to = {x, y, x + w, y + h};
        // Each lock starts from a zeroed description, copied as the plug-in copies it: hidden from
        // the compiler, which would otherwise clear each one anew with a slow string store.
        DDSURFACEDESC2 blank;
        std::memset(&blank, 0, sizeof blank);
        blank.dwSize = sizeof blank;
        benchmark::DoNotOptimize(&blank);
        for (auto _ : state) {
            DDSURFACEDESC2 a = blank, b = blank;
            own->Lock(&from, &a, DDLOCK_WAIT, nullptr);
            onto->Lock(&to, &b, DDLOCK_WAIT, nullptr);
            benchmark::DoNotOptimize(a.lpSurface);
            benchmark::DoNotOptimize(b.lpSurface);
            onto->Unlock(nullptr);
            own->Unlock(nullptr);
        }
        break;
    }
    case Part::Clip: {
        int32_t args[8] = {x, y, 0, 0, w, h, scene.geometry.targetWidth, scene.geometry.targetHeight};
        for (auto _ : state) {
            benchmark::DoNotOptimize(args);
            gfxClippedRects rects;
            benchmark::DoNotOptimize(gfxClipToTarget(args[0], args[1], args[2], args[3], args[4], args[5],
                                                     args[6], args[7], &rects));
            benchmark::DoNotOptimize(rects);
        }
        break;
    }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["ns"] = seconds * 1e9 / static_cast<double>(state.iterations());
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    struct L {
        Layout layout;
        bool lanes;
        const char* name;
    };
    const L layouts[] = {{Layout::Rgb565, false, "565"},
                         {Layout::Rgb555, false, "555"},
                         {Layout::Rgb24, false, "24"},
                         {Layout::Xrgb8888, false, "x888"},
                         {Layout::Xrgb8888, true, "x888-lanes"}};
    const gfxBlendOp ops[] = {gfxBlendOp::Alpha, gfxBlendOp::AlphaLayer, gfxBlendOp::Tinted,
                              gfxBlendOp::TintedAlphaLayer};
    for (SceneSize size : {SceneSize::Sprite1, SceneSize::Sprite8})
        for (const L& l : layouts) {
            const std::string tail = std::string("/") + l.name + "/" + sizeInfo(size).name + "/";
            for (gfxBlendOp op : ops) {
                if (l.lanes && op != gfxBlendOp::AlphaLayer) continue;
                if (!l.lanes && l.layout == Layout::Xrgb8888 && op == gfxBlendOp::AlphaLayer) continue;
                for (Part part : {Part::Host, Part::Kernel})
                    cases.push_back(
                        {std::string("percall/") + opName(op) + tail + kPartNames[static_cast<int>(part)],
                         l.layout, l.lanes, size, op, part, false});
                if (op == gfxBlendOp::Alpha || l.lanes)
                    cases.push_back({std::string("percall/") + opName(op) + tail + "host.journal", l.layout,
                                     l.lanes, size, op, Part::Host, true});
            }
            if (l.lanes) continue;
            for (bool journal : {false, true})
                cases.push_back({std::string("percall/any") + tail + "locks" + (journal ? ".journal" : ""),
                                 l.layout, false, size, gfxBlendOp::Alpha, Part::Locks, journal});
            cases.push_back({std::string("percall/any") + tail + "clip", l.layout, false, size,
                             gfxBlendOp::Alpha, Part::Clip, false});
        }
    return cases;
}

} // namespace

int main(int argc, char** argv) {
    static const std::vector<Case> cases = allCases();
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& state) {
            run(state, c);
        })->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current = Rigged{};
    releaseScene();
    return 0;
}
