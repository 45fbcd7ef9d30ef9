// The four blends on every pixel layout, gfxdd7's kernels beside the peer libraries' nearest
// operations, on the same pixels.
//
// Names are <operation>/<layout>/<size>/<contender>; the counter "pixels" is blended pixels per
// second, "maxdev" the largest difference of a colour field (in the field's own steps) between
// the contender's result and gfxdd7's generic kernel on the first frame. Contenders:
//   gfxdd7                    the kernel gfxFindBlendKernel picks on this machine (its
//                             instruction set and layout row are the label)
//   ref.gfxdd7-generic        the generic kernel of the same operation and layout
//   peer.<library>            a peer library doing the same blend (see below)
//   ref.<library>-<method>    a peer operation that is only related; timed, never compared
//   baseline/any/<size>/noop  a kernel that does nothing: the cost of the harness itself
//   bound/<n>B/<size>/read2write1  reads the source and the target and writes the target, n bytes
//                             per pixel each, over the same rectangles: the streams of blitAlpha
//                             and blitTinted, and at 1920x1080 their memory-bandwidth bound
//   bound/<n>B/<size>/read3write1  the same and the layer's byte per pixel: the streams of the
//                             layer operations, and their bound
//   bound/<n>B/<size>/ref.memcpy   copies the rows (reads one buffer, writes one)
//   ref.gfxdd7-<isa>-<row>    every other kernel of the table this processor runs
// Peers carry the widest vector unit their blends use as the label (simd=none, mmx or wider).
// pixman-mmx (blitAlphaLayer on x888 only) runs in a process of its own: started with
// --peer-process=pixman-mmx the executable runs itself again with pixman held to its MMX paths and
// registers only that peer's rows; --list-peer-processes names the processes there are.
// The layout x888-lanes is the alpha-layer blend of the 32-bit MMX bitmap class
// (gfxAlphaLayerLanesKernel, the Lanes32 rows of the table); held to one pixel per pass in MMX
// registers, it is compared only with the peers of x888 that go no wider (simd=none or mmx), and
// it is checked against the plain 32-bit alpha-layer blend, which it must equal with these masks.
//
// Sizes: 64x64 and 256x256 sprites onto a 1024x768 target (cache-resident, one pixel off a
// vector-aligned column), and 1920x1080 over 1920x1080, cycling through enough source and target
// pairs to exceed four times the last-level cache (memory-bound). Constant alpha 180 (not a
// multiple of 8, so that peers keeping 5 bits of alpha show it), tint (255, 160, 96); the layer
// and the colours are described in support/benchScene.h.
//
// Where the peers differ from gfxdd7 (the maxdev counter shows by how much):
// - Rounding. gfxdd7 computes d + floor((s - d) * a / 256) per field, so alpha 255 is not quite a
//   copy. pixman rounds (s * a + d * (255 - a)) / 255; SDL2 and Allegro 4 use their own
//   approximations and keep only 5 bits of alpha on 15 and 16-bit targets.
// - Layer. gfxdd7 subtracts the layer byte from the constant alpha per pixel. No peer has that
//   operation, so the peers get the effective alpha made beforehand: an a8 mask for pixman, the
//   alpha byte of a 32-bit ARGB source for SDL2 and Allegro 4 (also on 16 and 24-bit targets, so
//   they read 4 source bytes per pixel there).
// - Tint. gfxdd7 multiplies by the tint and blends in one pass (for 16-bit layouts with the tint
//   cut down to the field width). pixman needs two passes through a scratch image (the source
//   times a component-alpha solid colour, then OVER); SDL2 has a colour modulation in its blit;
//   Allegro 4 needs two passes (four with a layer) through a scratch sprite.
// - Extra bits. gfxdd7 writes 0 outside the masks (bit 15 of 555, byte 3 of x888); the peers
//   may write other values there, which maxdev ignores.
//
// A whole-frame benchmark (clear, a fixed scene, present, through the renderer) belongs in its
// own file, bench_frame.cpp, which the build and scripts/bench pick up like this one.
#include "support/contender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace bench;

namespace {

const char* isaName(int isa) {
    static const char* const names[] = {"generic", "mmx", "sse2", "ssse3", "avx2", "avx512"};
    return isa >= 0 && isa < static_cast<int>(sizeof names / sizeof *names) ? names[isa] : "isa?";
}

const char* layoutName(gfxPixelLayout layout) {
    static const char* const names[] = {"rgb16", "565", "555", "rgb24", "rgb32", "x888", "lanes32"};
    const int i = static_cast<int>(layout);
    return i < static_cast<int>(sizeof names / sizeof *names) ? names[i] : "layout?";
}

gfxPixelLayout kernelLayout(Layout layout) {
    const LayoutInfo& info = layoutInfo(layout);
    return gfxLayoutFor(8 * info.bytesPerPixel, info.format);
}

gfxBlendKernel genericKernel(gfxBlendOp op, gfxPixelLayout layout) {
    gfxBlendKernel k = gfxBlendKernelFor(op, layout, gfxInstructionSet::Generic);
    return k ? k : gfxBlendKernelFor(op, gfxDepthLayout(layout), gfxInstructionSet::Generic);
}

// Which row of the table a kernel came from, for the label.
std::string kernelRow(gfxBlendKernel kernel, gfxBlendOp op, gfxPixelLayout layout) {
    for (gfxPixelLayout l : {layout, gfxDepthLayout(layout)})
        for (int isa = static_cast<int>(gfxInstructionSet::Count) - 1; isa >= 0; --isa)
            if (gfxBlendKernelFor(op, l, static_cast<gfxInstructionSet>(isa)) == kernel)
                return std::string(isaName(isa)) + "/" + layoutName(l);
    return "unlisted";
}

class KernelContender : public Contender {
public:
    KernelContender(gfxBlendKernel kernel, const Scene& scene) : kernel_(kernel) {
        for (int f = 0; f < scene.frames; ++f)
            jobs_.push_back(scene.job(f));
    }
    void draw(int frame) override { kernel_(jobs_[frame]); }

private:
    gfxBlendKernel kernel_;
    std::vector<gfxBlendJob> jobs_;
};

void noKernel(const gfxBlendJob& job) {
    benchmark::DoNotOptimize(&job);
}

// The same traffic as a blend (two rows read, one written) with the least work per byte; the
// compiler makes it a vector loop.
void xorRow(uint8_t* __restrict d, const uint8_t* __restrict s, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d[i] ^= s[i];
}

void readTwoWriteOne(const gfxBlendJob& job, int rowBytes) {
    const uint8_t* s = job.src;
    uint8_t* d = job.dst;
    const int rows = job.rows, srcPitch = job.srcPitch, dstPitch = job.dstPitch;
    for (int y = 0; y < rows; ++y, s += srcPitch, d += dstPitch)
        xorRow(d, s, rowBytes);
}

// read2write1 with the layer's byte per pixel as a third stream, read in groups of 16 pixels
// beside their 16 n bytes of source and target; the result means nothing, the traffic is a layer
// blend's. With three streams to read the hardware's prefetcher falls behind (this loop moved about
// 0.7 of read2write1's pixels without help, against the 3n / (3n + 1) its bytes allow), so it
// prefetches all three a few kilobytes ahead, as the layer kernels do.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr int kPrefetchSourceBytes = 4096;

inline Bytes16 load16(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int pixelBytes> void readThreeWriteOne(const gfxBlendJob& job) {
    const uint8_t* s = job.src;
    uint8_t* d = job.dst;
    const uint8_t* l = job.layer;
    const int columns = job.columns, groupEnd = columns - columns % 16;
    for (int y = 0; y < job.rows; ++y, s += job.srcPitch, d += job.dstPitch, l += job.layerPitch) {
        int x = 0;
        for (; x < groupEnd; x += 16) {
            const size_t ahead = static_cast<size_t>(x) * pixelBytes + kPrefetchSourceBytes;
            for (int k = 0; k < 16 * pixelBytes; k += 64) {
                __builtin_prefetch(s + ahead + k);
                __builtin_prefetch(d + ahead + k, 1);
            }
            __builtin_prefetch(l + x + kPrefetchSourceBytes / pixelBytes);
            const Bytes16 layer = load16(l + x);
            for (int k = 0; k < pixelBytes; ++k) {
                const size_t at = static_cast<size_t>(x) * pixelBytes + 16 * k;
                const Bytes16 v = load16(d + at) ^ load16(s + at) ^ layer;
                std::memcpy(d + at, &v, sizeof v);
            }
        }
        for (; x < columns; ++x)
            for (int k = 0; k < pixelBytes; ++k)
                d[x * pixelBytes + k] ^= s[x * pixelBytes + k] ^ l[x];
    }
}

void copyRows(const gfxBlendJob& job, int rowBytes) {
    const uint8_t* s = job.src;
    uint8_t* d = job.dst;
    for (int y = 0; y < job.rows; ++y, s += job.srcPitch, d += job.dstPitch)
        std::memcpy(d, s, rowBytes);
}

enum class Kind { Noop, Bound, LayerBound, Memcpy, Kernel, Peer };

class BoundContender : public Contender {
public:
    BoundContender(Kind kind, const Scene& scene) : kind_(kind), pixelBytes_(scene.info.bytesPerPixel) {
        for (int f = 0; f < scene.frames; ++f)
            jobs_.push_back(scene.job(f));
    }
    void draw(int frame) override {
        const gfxBlendJob& job = jobs_[frame];
        if (kind_ == Kind::Memcpy)
            copyRows(job, job.columns * pixelBytes_);
        else if (kind_ == Kind::LayerBound)
            (pixelBytes_ == 2   ? readThreeWriteOne<2>
             : pixelBytes_ == 3 ? readThreeWriteOne<3>
                                : readThreeWriteOne<4>)(job);
        else
            readTwoWriteOne(job, job.columns * pixelBytes_);
    }

private:
    Kind kind_;
    int pixelBytes_;
    std::vector<gfxBlendJob> jobs_;
};

struct Entry {
    std::string name;
    Kind kind;
    Layout layout;
    SceneSize size;
    gfxBlendOp op;
    gfxBlendKernel kernel;    // Kernel
    gfxBlendKernel reference; // what the result is checked against, or null
    std::string label;
    const PeerMethod* peer; // Peer
};

// The contender of the benchmark that runs now, kept across its repetitions: building one may copy
// a hundred megabytes, which must not happen for each of them.
struct Built {
    std::string name;
    std::unique_ptr<Contender> contender;
    int maxDeviation = -1;
    std::string label;
};

// The largest field difference between the contender's result on frame 0 and the reference
// kernel's; the scene's target is left as it was.
int deviation(Scene& scene, Contender& contender, gfxBlendKernel reference) {
    const Plane& target = scene.targets[0];
    Plane snapshot, expected;
    snapshot.allocate(target.width, target.height, target.bytesPerPixel);
    expected.allocate(target.width, target.height, target.bytesPerPixel);
    snapshot.copyFrom(target);
    expected.copyFrom(target);
    gfxBlendJob job = scene.job(0);
    job.dst = expected.at(scene.x, scene.y);
    job.dstPitch = expected.pitch;
    reference(job);
    contender.pullTarget(0);
    contender.draw(0);
    contender.pushTarget(0);
    const int worst = scene.maxFieldDifference(scene.targets[0], expected);
    scene.targets[0].copyFrom(snapshot);
    contender.pullTarget(0);
    return worst;
}

Built current;

Built& build(const Entry& entry) {
    if (current.name == entry.name) return current;
    current = Built{};
    Scene& scene = sceneFor(entry.layout, entry.size);
    scene.restoreTargets();
    switch (entry.kind) {
    case Kind::Noop:
        current.contender = std::make_unique<KernelContender>(noKernel, scene);
        break;
    case Kind::Bound:
    case Kind::LayerBound:
    case Kind::Memcpy:
        current.contender = std::make_unique<BoundContender>(entry.kind, scene);
        break;
    case Kind::Kernel:
        if (entry.kernel) current.contender = std::make_unique<KernelContender>(entry.kernel, scene);
        break;
    case Kind::Peer:
        current.contender = entry.peer->make(entry.op, scene);
        break;
    }
    if (current.contender && entry.reference)
        current.maxDeviation = deviation(scene, *current.contender, entry.reference);
    current.label = entry.label;
    current.name = entry.name;
    return current;
}

// The one body every contender is registered with.
void runBlend(benchmark::State& state, const Entry& entry) {
    Built& built = build(entry);
    if (!built.contender) {
        state.SkipWithError("no such kernel or peer operation in this build");
        return;
    }
    const Scene& scene = sceneFor(entry.layout, entry.size);
    Contender& contender = *built.contender;
    const int frames = scene.frames;
    int frame = 0;
    for (auto _ : state) {
        contender.draw(frame);
        if (++frame == frames) frame = 0;
    }
    const double pixels = static_cast<double>(scene.geometry.width) * scene.geometry.height;
    state.counters["pixels"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (built.maxDeviation >= 0) state.counters["maxdev"] = built.maxDeviation;
    if (!built.label.empty()) state.SetLabel(built.label);
}

std::string nameOf(const char* op, const std::string& layout, SceneSize size, const std::string& contender) {
    return std::string(op) + "/" + layout + "/" + sizeInfo(size).name + "/" + contender;
}

// gfxdd7's kernels for one operation on one row of the kernel table: the one gfxFindBlendKernel
// picks, the generic one, and every other instruction set's kernel this processor runs. All but
// the generic one are checked against the generic kernel of the plain layout.
void addKernels(std::vector<Entry>& entries, Layout layout, SceneSize size, gfxBlendOp op,
                const std::string& text, gfxPixelLayout row, gfxBlendKernel found) {
    const gfxBlendKernel reference = genericKernel(op, kernelLayout(layout));
    auto add = [&](const std::string& contender, gfxBlendKernel k, gfxBlendKernel check) {
        entries.push_back(Entry{nameOf(opName(op), text, size, contender), Kind::Kernel, layout, size, op, k,
                                check, k ? kernelRow(k, op, row) : "", nullptr});
    };
    add("gfxdd7", found, reference);
    add("ref.gfxdd7-generic", genericKernel(op, row), row == kernelLayout(layout) ? nullptr : reference);
    for (int i = static_cast<int>(gfxInstructionSet::Generic) + 1;
         i < static_cast<int>(gfxInstructionSet::Count); ++i) {
        const gfxInstructionSet isa = static_cast<gfxInstructionSet>(i);
        if (!gfxCpuSupports(isa)) continue;
        for (gfxPixelLayout l : {row, gfxDepthLayout(row)}) {
            const gfxBlendKernel k = gfxBlendKernelFor(op, l, isa);
            if (k && k != found)
                add(std::string("ref.gfxdd7-") + isaName(i) + "-" + layoutName(l), k, reference);
            if (l == gfxDepthLayout(l)) break;
        }
    }
}

// Grouped by size and layout, so that each scene is built once; the no-op baseline comes first.
// A peer process has only its peers' rows.
std::vector<Entry> allEntries() {
    std::vector<Entry> entries;
    const bool peersOnly = currentPeerProcess() != nullptr;
    const gfxBlendOp ops[] = {gfxBlendOp::Alpha, gfxBlendOp::AlphaLayer, gfxBlendOp::Tinted,
                              gfxBlendOp::TintedAlphaLayer};
    const Layout layouts[] = {Layout::Rgb565, Layout::Rgb555, Layout::Rgb24, Layout::Xrgb8888};
    auto plain = [&entries](Kind kind, Layout layout, SceneSize size, const char* op, const std::string& text,
                            const char* contender) {
        entries.push_back(Entry{nameOf(op, text, size, contender), kind, layout, size, gfxBlendOp::Alpha,
                                nullptr, nullptr, "", nullptr});
    };
    for (int s = 0; s < static_cast<int>(SceneSize::Count); ++s) {
        const SceneSize size = static_cast<SceneSize>(s);
        if (!peersOnly) plain(Kind::Noop, Layout::Rgb565, size, "baseline", "any", "noop");
        int boundDone = 0;
        for (Layout layout : layouts) {
            const LayoutInfo& info = layoutInfo(layout);
            if (!peersOnly && !(boundDone & (1 << info.bytesPerPixel))) {
                boundDone |= 1 << info.bytesPerPixel;
                const std::string bytes = std::to_string(info.bytesPerPixel) + "B";
                plain(Kind::Bound, layout, size, "bound", bytes, "read2write1");
                plain(Kind::LayerBound, layout, size, "bound", bytes, "read3write1");
                plain(Kind::Memcpy, layout, size, "bound", bytes, "ref.memcpy");
            }
            const gfxPixelLayout row = kernelLayout(layout);
            for (gfxBlendOp op : ops) {
                if (!peersOnly)
                    addKernels(entries, layout, size, op, info.name, row, gfxFindBlendKernel(op, row));
                const gfxBlendKernel reference = genericKernel(op, row);
                for (const PeerMethod& peer : peerMethods())
                    if (peer.supports(op, layout))
                        entries.push_back(
                            Entry{nameOf(opName(op), info.name, size,
                                         std::string(peer.sameWork ? "peer." : "ref.") + peer.name),
                                  Kind::Peer, layout, size, op, nullptr, peer.sameWork ? reference : nullptr,
                                  std::string("simd=") + peer.simd, &peer});
            }
            if (!peersOnly && layout == Layout::Xrgb8888)
                addKernels(entries, layout, size, gfxBlendOp::AlphaLayer, "x888-lanes",
                           gfxPixelLayout::Lanes32, gfxAlphaLayerLanesKernel());
        }
    }
    return entries;
}

} // namespace

// --list-peer-processes and --peer-process=<name>, handled before Google Benchmark sees the
// arguments; 0 to go on, else the exit code.
int peerProcessOptions(int& argc, char** argv) {
    const std::string start = "--peer-process=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list-peer-processes") {
            for (const PeerProcess& p : peerProcesses())
                std::printf("%s\n", p.name);
            return -1;
        }
        if (arg.compare(0, start.size(), start) != 0) continue;
        const std::string name = arg.substr(start.size());
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        if (const PeerProcess* running = currentPeerProcess()) {
            if (name == running->name) return 0;
        } else {
            for (const PeerProcess& p : peerProcesses())
                if (name == p.name) {
                    std::fprintf(stderr, "bench_blends: %s\n", startPeerProcess(p, argv).c_str());
                    return 1;
                }
        }
        std::fprintf(stderr, "bench_blends: no peer process %s in this build (--list-peer-processes)\n",
                     name.c_str());
        return 2;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (const int status = peerProcessOptions(argc, argv)) return status < 0 ? 0 : status;
    for (const std::string& peer : missingPeers())
        std::fprintf(
            stderr,
            "bench_blends: %s was not found when the build was configured; its benchmarks are skipped\n",
            peer.c_str());
    static const std::vector<Entry> entries = allEntries();
    for (const Entry& entry : entries)
        benchmark::RegisterBenchmark(entry.name.c_str(),
                                     [&entry](benchmark::State& state) { runBlend(state, entry); });
    benchmark::AddCustomContext("last_level_cache_bytes", std::to_string(lastLevelCacheBytes()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Before the exit handlers: a peer library may shut itself down in one of them.
    current = Built{};
    releaseScene();
    return 0;
}
