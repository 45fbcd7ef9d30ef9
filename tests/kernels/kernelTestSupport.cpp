/*
 * Gives the kernel tests their cases, their memory and their failure text. allKernelPaths crosses
 * the operation, layout and instruction set enumerations, keeps the combinations that have a
 * kernel usable on this machine, and pairs each with the formats that formatsOf picks from the
 * tables at the top. GuardedBuffer sets a test's bytes right up against an inaccessible page, and
 * firstDifference turns the first wrong byte back into a pixel and its inputs. reducedDomain is
 * settled at compile time and thins the alphas in slow builds.
 */
#include "kernelTestSupport.h"

#include "blendReference.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct NamedFormat {
    const char* name;
    gfxBlendFormat format;
};

const NamedFormat k565 = {"565", {{0xF800, 0x07E0, 0x001F}, {5, 6, 5}}};
const NamedFormat k555 = {"555", {{0x7C00, 0x03E0, 0x001F}, {5, 5, 5}}};
const NamedFormat k8888 = {"8888", {{0xFF0000, 0xFF00, 0xFF}, {8, 8, 8}}};

// Formats the generic layouts must handle besides the named ones: swapped channels, narrow and
// wide fields, masks above bit 23 (where only a logical shift gives the defined bits), and fields
// that are not contiguous.
const NamedFormat kFormats16[] = {
    k565,
    k555,
    {"444", {{0x0F00, 0x00F0, 0x000F}, {4, 4, 4}}},
    {"bgr565", {{0x001F, 0x07E0, 0xF800}, {5, 6, 5}}},
    {"10_3_3", {{0xFFC0, 0x0038, 0x0007}, {10, 3, 3}}},
    {"scattered", {{0x8421, 0x4210, 0x3000}, {4, 4, 2}}},
};
// formatsOf takes entry 2, high8888, by position for Lanes32, so an entry added above it would
// change what that layout is tested with.
const NamedFormat kFormats32[] = {
    k8888,
    {"bgr8888", {{0xFF, 0xFF00, 0xFF0000}, {8, 8, 8}}},
    {"high8888", {{0xFF000000, 0xFF0000, 0xFF00}, {8, 8, 8}}},
    {"2101010", {{0x3FF00000, 0x000FFC00, 0x000003FF}, {10, 10, 10}}},
    {"top12", {{0xFFF00000, 0x000FFC00, 0x000003FF}, {12, 10, 10}}},
    {"scattered", {{0x80000001, 0x00F00F00, 0x000000F0}, {2, 8, 4}}},
};

std::vector<NamedFormat> formatsOf(gfxPixelLayout layout) {
    switch (layout) {
    case gfxPixelLayout::Rgb16:
        return {std::begin(kFormats16), std::end(kFormats16)};
    case gfxPixelLayout::Rgb565:
        return {k565};
    case gfxPixelLayout::Rgb555:
        return {k555};
    case gfxPixelLayout::Rgb32:
        return {std::begin(kFormats32), std::end(kFormats32)};
    case gfxPixelLayout::Lanes32:
        return {k8888, kFormats32[2]};
    default:
        return {k8888};
    }
}

} // namespace

void PrintTo(const KernelPath& path, std::ostream* os) {
    *os << path.name;
}

std::vector<KernelPath> allKernelPaths() {
    std::vector<KernelPath> paths;
    for (int o = 0; o < static_cast<int>(gfxBlendOp::Count); ++o)
        for (int l = 0; l < static_cast<int>(gfxPixelLayout::Count); ++l)
            for (int i = 0; i < static_cast<int>(gfxInstructionSet::Count); ++i) {
                const auto op = static_cast<gfxBlendOp>(o);
                const auto layout = static_cast<gfxPixelLayout>(l);
                const auto isa = static_cast<gfxInstructionSet>(i);
                const gfxBlendKernel kernel = gfxBlendKernelFor(op, layout, isa);
                if (!kernel || !gfxIsaIn(gfxUsableInstructionSets(), isa)) continue;
                for (const NamedFormat& f : formatsOf(layout)) {
                    std::string name =
                        std::string(opName(op)) + "_" + layoutName(layout) + "_" + isaName(isa);
                    // Several formats of one layout would otherwise share a name, and GoogleTest
                    // needs a distinct one for each parameter of a suite.
                    if (formatsOf(layout).size() > 1) name += std::string("_") + f.name;
                    paths.push_back({name, op, layout, isa, f.format, kernel});
                }
            }
    return paths;
}

// With 4096-byte pages, size 5000 needs 2 data pages and maps 4. _data lands at offset 4096 + 8192
// - 5000 = 7288, so its last byte is at 12287 and the closing guard page starts at 12288. The 3192
// spare bytes before _data are accessible, so an underrun faults only once it goes past them.
GuardedBuffer::GuardedBuffer(std::size_t size) : _size(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (size + page - 1) / page;
    _mapped = (pages + 2) * page;
    void* p = mmap(nullptr, _mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    _base = static_cast<uint8_t*>(p);
    if (mprotect(_base + page, pages * page, PROT_READ | PROT_WRITE) != 0) std::abort();
    _data = _base + page + pages * page - size;
}

GuardedBuffer::~GuardedBuffer() {
    munmap(_base, _mapped);
}

bool reducedDomain() {
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

std::vector<int> testAlphas() {
    std::vector<int> alphas;
    // A reduced run keeps 13 alphas: 0, 37, 74, 111, 148, 185 and 222 from the step of 37, then 1,
    // 127, 128, 129, 254 and 255.
    for (int a = 0; a < 256; ++a)
        if (!reducedDomain() || a % 37 == 0 || a <= 1 || (a >= 127 && a <= 129) || a >= 254)
            alphas.push_back(a);
    return alphas;
}

std::string firstDifference(const KernelPath& path, const gfxBlendJob& job, const uint8_t* before,
                            const uint8_t* expected, const uint8_t* got, std::size_t dstBytes) {
    std::size_t at = 0;
    while (at < dstBytes && got[at] == expected[at])
        ++at;
    if (at == dstBytes) return std::string();

    const int bytes = bytesPerPixel(path.layout);
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(at);
    char text[400];
    // With 4-byte pixels, 4 columns and a pitch of 20, offset 33 is row 1, column 13 / 4 = 3, a
    // pixel; offset 37 gives column 4, which is padding. A zero pitch counts as row 0 to keep the
    // division defined.
    const std::ptrdiff_t row = job.dstPitch ? offset / job.dstPitch : 0;
    const std::ptrdiff_t column = (offset - row * job.dstPitch) / bytes;
    if (row >= job.rows || column >= job.columns) {
        std::snprintf(text, sizeof text, "byte %td outside the rectangle changed from 0x%02X to 0x%02X",
                      offset, before[at], got[at]);
        return text;
    }
    auto load = [bytes](const uint8_t* p) { return loadPixel(p, bytes); };
    const std::ptrdiff_t dstAt = row * job.dstPitch + column * bytes;
    // The layer pointer may be null for an operation without a layer, so it is read only for
    // layered ones.
    const uint32_t layer = isLayered(path.op) ? job.layer[row * job.layerPitch + column] : 0;
    std::snprintf(text, sizeof text,
                  "pixel row %td column %td: source 0x%X target 0x%X alpha %u layer %u tint (%u, %u, %u): "
                  "expected 0x%X, got 0x%X",
                  row, column, load(job.src + row * job.srcPitch + column * bytes), load(before + dstAt),
                  job.alpha, layer, job.tint[0], job.tint[1], job.tint[2], load(expected + dstAt),
                  load(got + dstAt));
    return text;
}
