// The four blends on every pixel layout: gfxdd7 as a host gets it (through the bitmap slots on the
// stand-in), gfxdd7's kernels alone, the peer libraries' nearest operations and a plain C loop of
// each blend, on the same pixels.
//
// Names are <operation>/<layout>/<size>/<contender>; the counter "pixels" is blended pixels per
// second of wall time, "ns" the wall time of one call, "maxdev" the largest difference of a colour
// field (in the field's own steps) between the contender's result and gfxdd7's generic kernel on
// the first frame. Contenders:
//   host                      the blend through the public interface, as a host process calls it:
//                             the bitmap class createBitmap picks (at 32 bits the MMX class on any
//                             processor with MMX), a source bitmap made by load with its layer,
//                             setTarget onto a bitmap holding the target, the slot call with its
//                             clipping, both locks and the kernel; the label names the class
//   gfxdd7                    the kernel alone, the one gfxFindBlendKernel picks on this machine
//                             (its instruction set and layout row are the label)
//   ref.gfxdd7-generic        the generic kernel of the same operation and layout
//   peer.<library>            a peer library doing the same blend (see below)
//   ref.<library>-<method>    a peer operation that is only related; timed, never compared
//   plain.c, plain.c-native   the blend as a plain C loop (plain/plainBlends.cpp), compiled with the
//                             build's flags, and once more with -march=native
//   baseline/any/<size>/noop  a kernel that does nothing: the cost of the harness itself
//   ref.gfxdd7-<isa>-<row>    every other kernel of the table this processor runs (64x64 and up)
// Peers carry the widest vector unit their blends use as the label (simd=none, mmx or wider).
// pixman-mmx (blitAlphaLayer on x888 only) runs in a process of its own: started with
// --peer-process=pixman-mmx the executable runs itself again with pixman held to its MMX paths and
// registers only that peer's rows; --list-peer-processes names the processes there are.
// The layout x888-lanes is the alpha-layer blend of the 32-bit MMX bitmap class
// (gfxAlphaLayerLanesKernel, the Lanes32 rows of the table); held to one pixel per pass in MMX
// registers, it is compared only with the peers of x888 that go no wider (simd=none or mmx), and
// it is checked against the plain 32-bit alpha-layer blend, which it must equal with these masks.
// Its host row is what a host gets at 32 bits; the host row of blitAlphaLayer x888 is the plain
// 32-bit class, made by hiding MMX from the host's processor record: the table's kernel, shown
// apart as what no host on an x86 processor gets.
//
// The memory ceiling at 1920x1080. The host and gfxdd7 rows there time their blends one call at a
// time and, between two calls, run one of the memory loops below on a frame of the same buffers
// that has not been touched for half a cycle (so that it comes from memory too). Each loop moves
// the streams the operation moves, over the same rectangle: read2write1 (source and target read,
// target written; read3write1 with the layer's byte too) as a plain loop, the same with streaming
// stores, and for the operations without a layer memcpy of the source rows onto the target's.
// The counter "ceiling" is the best of them in pixels per second, "ceiling.<loop>" each one.
//
// Sizes: 8x8, 16x16, 32x32, 64x64 and 256x256 sprites onto a 1024x768 target (cache-resident, one
// pixel off a vector-aligned column), and 1920x1080 over 1920x1080, cycling through enough source
// and target pairs to exceed four times the last-level cache (memory-bound). Constant alpha 180
// (not a multiple of 8, so that peers keeping 5 bits of alpha show it), tint (255, 160, 96); the
// layer and the colours are described in support/benchScene.h.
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
// The per-call costs (1x1 and 8x8, split into locks, clipping and kernel) are bench_percall.cpp's;
// the whole frame is bench_frame.cpp's.
#include "support/contender.h"
#include "support/hostRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

gfxBlendKernel plainBlendLoop(gfxBlendOp op, gfxPixelLayout layout);
gfxBlendKernel plainBlendLoopNative(gfxBlendOp op, gfxPixelLayout layout);

using namespace bench;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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
                return std::string(isaName(static_cast<gfxInstructionSet>(isa))) + "/" + layoutName(l);
    return "unlisted";
}

class KernelContender : public Contender {
public:
    KernelContender(gfxBlendKernel kernel, const Scene& scene) : _kernel(kernel) {
        for (int f = 0; f < scene.frames; ++f)
            _jobs.push_back(scene.job(f));
    }
    void draw(int frame) override { _kernel(_jobs[frame]); }

private:
    gfxBlendKernel _kernel;
    std::vector<gfxBlendJob> _jobs;
};

void noKernel(const gfxBlendJob& job) {
    benchmark::DoNotOptimize(&job);
}

// ---- the memory loops of the ceiling --------------------------------------------------------------

// The same traffic as a blend (two rows read, one written) with the least work per byte; the
// compiler makes it a vector loop.
void xorRow(uint8_t* __restrict d, const uint8_t* __restrict s, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d[i] ^= s[i];
}

void readTwoWriteOne(const gfxBlendJob& job, int pixelBytes) {
    const uint8_t* s = job.src;
    uint8_t* d = job.dst;
    for (int y = 0; y < job.rows; ++y, s += job.srcPitch, d += job.dstPitch)
        xorRow(d, s, job.columns * pixelBytes);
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

// read2write1 (and with a layer read3write1) whose target writes are streaming stores: the lines
// go to memory without being kept in the cache. In groups of 16 pixels, as readThreeWriteOne;
// rows whose target is not 16-byte aligned (none at the ceiling's size) store plainly.
void streamingReadWrite(const gfxBlendJob& job, int pixelBytes, bool layer) {
    const uint8_t* s = job.src;
    uint8_t* d = job.dst;
    const uint8_t* l = job.layer;
    const int columns = job.columns;
    for (int y = 0; y < job.rows; ++y, s += job.srcPitch, d += job.dstPitch, l += job.layerPitch) {
        int x = 0;
#if defined(__SSE2__)
        const bool aligned = reinterpret_cast<uintptr_t>(d) % 16 == 0;
        for (; x + 16 <= columns; x += 16) {
            const __m128i mask =
                layer ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x)) : _mm_setzero_si128();
            for (int k = 0; k < pixelBytes; ++k) {
                const size_t at = static_cast<size_t>(x) * pixelBytes + 16 * k;
                const __m128i v =
                    _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at))),
                                  mask);
                if (aligned)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(d + at), v);
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), v);
            }
        }
#endif
        for (; x < columns; ++x)
            for (int k = 0; k < pixelBytes; ++k)
                d[x * pixelBytes + k] ^= static_cast<uint8_t>(s[x * pixelBytes + k] ^ (layer ? l[x] : 0));
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

void copyRows(const gfxBlendJob& job, int pixelBytes) {
    const uint8_t* s = job.src;
    uint8_t* d = job.dst;
    for (int y = 0; y < job.rows; ++y, s += job.srcPitch, d += job.dstPitch)
        std::memcpy(d, s, static_cast<size_t>(job.columns) * pixelBytes);
}

enum class MemoryLoop { ReadWrite, Streaming, Memcpy, Count };
const char* const kMemoryLoopNames[] = {"rw", "stream", "memcpy"};

void runMemoryLoop(MemoryLoop loop, const gfxBlendJob& job, int pixelBytes, bool layer) {
    switch (loop) {
    case MemoryLoop::ReadWrite:
        if (!layer)
            readTwoWriteOne(job, pixelBytes);
        else
            (pixelBytes == 2   ? readThreeWriteOne<2>
             : pixelBytes == 3 ? readThreeWriteOne<3>
                               : readThreeWriteOne<4>)(job);
        break;
    case MemoryLoop::Streaming:
        streamingReadWrite(job, pixelBytes, layer);
        break;
    default:
        copyRows(job, pixelBytes);
        break;
    }
}

// ---- the benchmarks ---------------------------------------------------------------------------------

enum class Kind { Noop, Kernel, Peer, Host, Plain };

struct Entry {
    std::string name;
    Kind kind;
    Layout layout;
    SceneSize size;
    gfxBlendOp op;
    gfxBlendKernel kernel;    // Kernel, Plain
    gfxBlendKernel reference; // what the result is checked against, or null
    std::string label;
    const PeerMethod* peer; // Peer
    bool mmxClass;          // Host
};

// The contender of the benchmark that runs now, kept across its repetitions: building one may copy
// a hundred megabytes, which must not happen for each of them.
struct Built {
    std::string name;
    std::unique_ptr<Contender> contender;
    std::vector<gfxBlendJob> memory; // per frame, what the blend reads and writes (ceiling loops)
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
    case Kind::Kernel:
    case Kind::Plain:
        if (entry.kernel) {
            current.contender = std::make_unique<KernelContender>(entry.kernel, scene);
            for (int f = 0; f < scene.frames; ++f)
                current.memory.push_back(scene.job(f));
        }
        break;
    case Kind::Host: {
        auto host = std::make_unique<HostContender>(entry.op, scene, entry.mmxClass);
        if (host->ready()) {
            for (int f = 0; f < scene.frames; ++f)
                current.memory.push_back(host->job(f));
            current.contender = std::move(host);
        }
        break;
    }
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

// Rows of the memory-bound size whose blends are timed against the memory loops between calls.
bool withCeiling(const Entry& entry) {
    return sizeInfo(entry.size).cycles && (entry.kind == Kind::Host || entry.kind == Kind::Kernel);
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
    const double pixels = static_cast<double>(scene.geometry.width) * scene.geometry.height;
    int frame = 0;
    double seconds = 0;
    if (withCeiling(entry) && !built.memory.empty()) {
        const bool layer = gfxIsLayered(entry.op);
        const int loops = static_cast<int>(MemoryLoop::Count) - (layer ? 1 : 0); // no memcpy with a layer
        double loopSeconds[static_cast<int>(MemoryLoop::Count)] = {};
        int64_t loopRuns[static_cast<int>(MemoryLoop::Count)] = {};
        int64_t n = 0;
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            contender.draw(frame);
            const double took = secondsSince(start);
            state.SetIterationTime(took);
            seconds += took;
            const int loop = static_cast<int>(n++ % loops);
            const Clock::time_point loopStart = Clock::now();
            runMemoryLoop(static_cast<MemoryLoop>(loop), built.memory[(frame + frames / 2) % frames],
                          scene.info.bytesPerPixel, layer);
            loopSeconds[loop] += secondsSince(loopStart);
            ++loopRuns[loop];
            if (++frame == frames) frame = 0;
        }
        double best = 0;
        for (int loop = 0; loop < loops; ++loop) {
            if (!loopRuns[loop]) continue;
            const double rate = pixels * static_cast<double>(loopRuns[loop]) / loopSeconds[loop];
            state.counters[std::string("ceiling.") + kMemoryLoopNames[loop]] = rate;
            best = std::max(best, rate);
        }
        if (best > 0) state.counters["ceiling"] = best;
    } else {
        const Clock::time_point start = Clock::now();
        for (auto _ : state) {
            contender.draw(frame);
            if (++frame == frames) frame = 0;
        }
        seconds = secondsSince(start);
    }
    const double calls = static_cast<double>(state.iterations());
    if (seconds > 0) state.counters["pixels"] = pixels * calls / seconds;
    if (calls > 0) state.counters["ns"] = seconds * 1e9 / calls;
    if (built.maxDeviation >= 0) state.counters["maxdev"] = built.maxDeviation;
    if (!built.label.empty()) state.SetLabel(built.label);
}

std::string nameOf(const char* op, const std::string& layout, SceneSize size, const std::string& contender) {
    return std::string(op) + "/" + layout + "/" + sizeInfo(size).name + "/" + contender;
}

bool isSmall(SceneSize size) {
    return sizeInfo(size).width < 64;
}

// gfxdd7's kernels for one operation on one row of the kernel table: the one gfxFindBlendKernel
// picks, and from 64x64 up the generic one and every other instruction set's kernel this processor
// runs. All but the generic one are checked against the generic kernel of the plain layout.
void addKernels(std::vector<Entry>& entries, Layout layout, SceneSize size, gfxBlendOp op,
                const std::string& text, gfxPixelLayout row, gfxBlendKernel found) {
    const gfxBlendKernel reference = genericKernel(op, kernelLayout(layout));
    auto add = [&](const std::string& contender, gfxBlendKernel k, gfxBlendKernel check) {
        entries.push_back(Entry{nameOf(opName(op), text, size, contender), Kind::Kernel, layout, size, op, k,
                                check, k ? kernelRow(k, op, row) : "", nullptr, false});
    };
    add("gfxdd7", found, reference);
    if (isSmall(size)) return;
    add("ref.gfxdd7-generic", genericKernel(op, row), row == kernelLayout(layout) ? nullptr : reference);
    for (int i = static_cast<int>(gfxInstructionSet::Generic) + 1;
         i < static_cast<int>(gfxInstructionSet::Count); ++i) {
        const gfxInstructionSet isa = static_cast<gfxInstructionSet>(i);
        if (!gfxCpuSupports(isa)) continue;
        for (gfxPixelLayout l : {row, gfxDepthLayout(row)}) {
            const gfxBlendKernel k = gfxBlendKernelFor(op, l, isa);
            if (k && k != found)
                add(std::string("ref.gfxdd7-") + isaName(isa) + "-" + layoutName(l), k, reference);
            if (l == gfxDepthLayout(l)) break;
        }
    }
}

// The host row of a cell: the class createBitmap picks, or at 32 bits with mmxClass false the
// plain 32-bit class.
void addHost(std::vector<Entry>& entries, Layout layout, SceneSize size, gfxBlendOp op,
             const std::string& text, bool mmxClass, const char* label) {
    entries.push_back(Entry{nameOf(opName(op), text, size, "host"), Kind::Host, layout, size, op, nullptr,
                            genericKernel(op, kernelLayout(layout)), label, nullptr, mmxClass});
}

const char* hostClass(Layout layout) {
    switch (layout) {
    case Layout::Rgb24:
        return "class=gfxBitmapDD7_24";
    case Layout::Xrgb8888:
        return "class=gfxBitmapDD7_32MMX";
    default:
        return "class=gfxBitmapDD7_16";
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
    for (int s = static_cast<int>(SceneSize::Sprite8); s < static_cast<int>(SceneSize::Count); ++s) {
        const SceneSize size = static_cast<SceneSize>(s);
        if (!peersOnly)
            entries.push_back(Entry{nameOf("baseline", "any", size, "noop"), Kind::Noop, Layout::Rgb565, size,
                                    gfxBlendOp::Alpha, nullptr, nullptr, "", nullptr, false});
        for (Layout layout : layouts) {
            const LayoutInfo& info = layoutInfo(layout);
            const gfxPixelLayout row = kernelLayout(layout);
            const bool x888 = layout == Layout::Xrgb8888;
            for (gfxBlendOp op : ops) {
                const gfxBlendKernel reference = genericKernel(op, row);
                if (!peersOnly) {
                    const bool tableOnly = x888 && op == gfxBlendOp::AlphaLayer;
                    addHost(entries, layout, size, op, info.name, !tableOnly,
                            tableOnly ? "class=gfxBitmapDD7_32 (the table's kernel; createBitmap gives the "
                                        "MMX class wherever MMX exists)"
                                      : hostClass(layout));
                    addKernels(entries, layout, size, op, info.name, row, gfxFindBlendKernel(op, row));
                    const gfxBlendKernel plain[] = {plainBlendLoop(op, row), plainBlendLoopNative(op, row)};
                    const char* const plainNames[] = {"plain.c", "plain.c-native"};
                    for (int p = 0; p < 2; ++p)
                        if (plain[p])
                            entries.push_back(Entry{nameOf(opName(op), info.name, size, plainNames[p]),
                                                    Kind::Plain, layout, size, op, plain[p], reference,
                                                    p ? "-O3 -march=native" : "-O3 (the build's flags)",
                                                    nullptr, false});
                }
                for (const PeerMethod& peer : peerMethods())
                    if (peer.supports(op, layout))
                        entries.push_back(
                            Entry{nameOf(opName(op), info.name, size,
                                         std::string(peer.sameWork ? "peer." : "ref.") + peer.name),
                                  Kind::Peer, layout, size, op, nullptr, peer.sameWork ? reference : nullptr,
                                  std::string("simd=") + peer.simd, &peer, false});
            }
            if (!peersOnly && x888) {
                addHost(entries, layout, size, gfxBlendOp::AlphaLayer, "x888-lanes", true,
                        "class=gfxBitmapDD7_32MMX");
                addKernels(entries, layout, size, gfxBlendOp::AlphaLayer, "x888-lanes",
                           gfxPixelLayout::Lanes32, gfxAlphaLayerLanesKernel());
            }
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
    for (const Entry& entry : entries) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
            entry.name.c_str(), [&entry](benchmark::State& state) { runBlend(state, entry); });
        if (withCeiling(entry))
            b->UseManualTime();
        else
            b->UseRealTime();
    }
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
