// The software display system's own costs: Blt copy and colour fill, BltFast, and the two
// presents the plug-in makes (the windowed Blt through a clipper onto the desktop, and the
// full-screen Blt into the flip chain's back buffer followed by Flip), next to memcpy, memmove and
// memset of the same rows as the bound. The copies move rows with memmove (a surface may be its
// own source); on some machines memcpy takes a slower path for rows of a few kilobytes, which the
// two bounds show.
//
// Names are <operation>/<depth>/<size>; the counter "pixels" is pixels written per second. Sizes:
// 256x256 (cache-resident) and 1024x768, 1920x1080 (a whole screen). A present should cost about
// one memcpy of the screen.
#include "softddControl.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Size {
    int width, height;
};
const Size kSizes[] = {{256, 256}, {1024, 768}, {1920, 1080}};
const int kDepths[] = {16, 24, 32};

DDSURFACEDESC2 emptyDesc() {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    return d;
}

// A display system in the given mode with a DirectDraw object, windowed or exclusive.
class Rig {
public:
    Rig(int width, int height, int bpp, bool fullscreen) {
        softdd::reset();
        // The journal is for tests; a display system keeps none, and its growth would be timed here.
        softdd::setJournalEnabled(false);
        softdd::configureDevices({{false, {}, "Bench Display", "display", {{width, height, bpp, 60}}}});
        softdd::setDesktopMode(width, height, bpp);
        window = softdd::createWindow(0, 0, width, height);
        DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID*>(&dd), IID_IDirectDraw7, nullptr);
        if (fullscreen) {
            dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE);
            dd->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height), static_cast<DWORD>(bpp),
                               0, 0);
        } else {
            dd->SetCooperativeLevel(window, DDSCL_NORMAL);
        }
    }
    ~Rig() {
        for (IDirectDrawSurface7* s : surfaces)
            s->Release();
        if (clipper) clipper->Release();
        dd->Release();
        softdd::reset();
    }

    IDirectDrawSurface7* offscreen(int width, int height) {
        DDSURFACEDESC2 d = emptyDesc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = static_cast<DWORD>(width);
        d.dwHeight = static_cast<DWORD>(height);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        return make(d);
    }
    IDirectDrawSurface7* primary() {
        DDSURFACEDESC2 d = emptyDesc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface7* s = make(d);
        dd->CreateClipper(0, &clipper, nullptr);
        clipper->SetHWnd(0, window);
        s->SetClipper(clipper);
        return s;
    }
    IDirectDrawSurface7* flipChain(IDirectDrawSurface7** back) {
        DDSURFACEDESC2 d = emptyDesc();
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        IDirectDrawSurface7* front = make(d);
        DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
        front->GetAttachedSurface(&caps, back);
        return front;
    }

    HWND window = nullptr;
    IDirectDraw7* dd = nullptr;
    IDirectDrawClipper* clipper = nullptr;

private:
    IDirectDrawSurface7* make(DDSURFACEDESC2& d) {
        IDirectDrawSurface7* s = nullptr;
        if (dd->CreateSurface(&d, &s, nullptr) != DD_OK) return nullptr;
        surfaces.push_back(s);
        return s;
    }
    std::vector<IDirectDrawSurface7*> surfaces;
};

void setPixels(benchmark::State& state, const Size& size, int bpp) {
    const int64_t pixels = static_cast<int64_t>(size.width) * size.height;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pixels * (bpp / 8));
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

void fail(benchmark::State& state, const char* what) {
    state.SkipWithError(what);
}

void noop(benchmark::State& state) {
    for (auto _ : state)
        benchmark::ClobberMemory();
}

// The bound: rows of the same length and pitch as a surface's, copied or set one by one.
enum class Bound { Memcpy, Memmove, Memset };

void boundRows(benchmark::State& state, Size size, int bpp, Bound bound) {
    const size_t row = static_cast<size_t>(size.width) * static_cast<size_t>(bpp / 8),
                 pitch = (row + 15) / 16 * 16 + 16;
    // The destination lies half a page off the source's page offset: blocks a multiple of 4 KiB
    // apart make every row copy stall on false store-to-load dependencies (4K aliasing), which
    // would understate the bound several times over.
    const size_t bytes = pitch * static_cast<size_t>(size.height), skew = 2048;
    std::unique_ptr<uint8_t[]> a(new uint8_t[bytes]), b(new uint8_t[bytes + skew]);
    std::memset(a.get(), 1, bytes);
    std::memset(b.get(), 2, bytes + skew);
    for (auto _ : state) {
        for (int y = 0; y < size.height; ++y) {
            uint8_t* to = b.get() + skew + static_cast<size_t>(y) * pitch;
            const uint8_t* from = a.get() + static_cast<size_t>(y) * pitch;
            if (bound == Bound::Memcpy)
                std::memcpy(to, from, row);
            else if (bound == Bound::Memmove)
                std::memmove(to, from, row);
            else
                std::memset(to, 0x5A, row);
        }
        benchmark::DoNotOptimize(b.get());
        benchmark::ClobberMemory();
    }
    setPixels(state, size, bpp);
}

void bltCopy(benchmark::State& state, Size size, int bpp) {
    Rig rig(size.width, size.height, bpp, false);
    IDirectDrawSurface7* src = rig.offscreen(size.width, size.height);
    IDirectDrawSurface7* dst = rig.offscreen(size.width, size.height);
    if (!src || !dst) return fail(state, "no surfaces");
    for (auto _ : state)
        if (dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr) != DD_OK) return fail(state, "Blt failed");
    setPixels(state, size, bpp);
}

void bltFill(benchmark::State& state, Size size, int bpp) {
    Rig rig(size.width, size.height, bpp, false);
    IDirectDrawSurface7* dst = rig.offscreen(size.width, size.height);
    if (!dst) return fail(state, "no surface");
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00A5C3E1; // bytes differ, so the fill cannot become one memset
    for (auto _ : state)
        if (dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx) != DD_OK)
            return fail(state, "Blt failed");
    setPixels(state, size, bpp);
}

void bltFast(benchmark::State& state, Size size, int bpp) {
    Rig rig(size.width, size.height, bpp, false);
    IDirectDrawSurface7* src = rig.offscreen(size.width, size.height);
    IDirectDrawSurface7* dst = rig.offscreen(size.width, size.height);
    if (!src || !dst) return fail(state, "no surfaces");
    for (auto _ : state)
        if (dst->BltFast(0, 0, src, nullptr, DDBLTFAST_NOCOLORKEY) != DD_OK)
            return fail(state, "BltFast failed");
    setPixels(state, size, bpp);
}

void presentWindowed(benchmark::State& state, Size size, int bpp) {
    Rig rig(size.width, size.height, bpp, false);
    IDirectDrawSurface7* screen = rig.primary();
    IDirectDrawSurface7* back = rig.offscreen(size.width, size.height);
    if (!screen || !back) return fail(state, "no surfaces");
    RECT dest = {0, 0, size.width, size.height};
    for (auto _ : state)
        if (screen->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr) != DD_OK) return fail(state, "Blt failed");
    setPixels(state, size, bpp);
}

void presentFullscreen(benchmark::State& state, Size size, int bpp) {
    Rig rig(size.width, size.height, bpp, true);
    IDirectDrawSurface7* chainBack = nullptr;
    IDirectDrawSurface7* front = rig.flipChain(&chainBack);
    IDirectDrawSurface7* back = rig.offscreen(size.width, size.height);
    if (!front || !chainBack || !back) return fail(state, "no surfaces");
    RECT dest = {0, 0, size.width, size.height};
    for (auto _ : state) {
        if (chainBack->Blt(&dest, back, nullptr, DDBLT_DONOTWAIT, nullptr) != DD_OK)
            return fail(state, "Blt failed");
        if (front->Flip(nullptr, DDFLIP_DONOTWAIT) != DD_OK) return fail(state, "Flip failed");
    }
    setPixels(state, size, bpp);
}

int registerAll() {
    benchmark::RegisterBenchmark("baseline/noop", noop);
    for (int bpp : kDepths)
        for (const Size& size : kSizes) {
            const std::string tail = "/" + std::to_string(bpp) + "/" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height);
            benchmark::RegisterBenchmark(("bound.memcpy" + tail).c_str(), boundRows, size, bpp,
                                         Bound::Memcpy);
            benchmark::RegisterBenchmark(("bound.memmove" + tail).c_str(), boundRows, size, bpp,
                                         Bound::Memmove);
            benchmark::RegisterBenchmark(("bound.memset" + tail).c_str(), boundRows, size, bpp,
                                         Bound::Memset);
            benchmark::RegisterBenchmark(("Blt.copy" + tail).c_str(), bltCopy, size, bpp);
            benchmark::RegisterBenchmark(("Blt.fill" + tail).c_str(), bltFill, size, bpp);
            benchmark::RegisterBenchmark(("BltFast" + tail).c_str(), bltFast, size, bpp);
            if (size.width >= 640) {
                benchmark::RegisterBenchmark(("present.windowed" + tail).c_str(), presentWindowed, size, bpp);
                benchmark::RegisterBenchmark(("present.fullscreen" + tail).c_str(), presentFullscreen, size,
                                             bpp);
            }
        }
    return 0;
}

[[maybe_unused]] const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
