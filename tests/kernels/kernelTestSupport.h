// What the kernel tests share: every kernel path the machine can run, buffers that end at an
// inaccessible page, and a run of one job against the reference.
#pragma once

#include "bitmaps/kernels/gfxBlendKernels.h"
#include "testNames.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct KernelPath {
    std::string name; // operation, layout, instruction set and, for generic layouts, the format
    gfxBlendOp op;
    gfxPixelLayout layout; // the layout whose rule the reference applies
    gfxInstructionSet isa;
    gfxBlendFormat format;
    gfxBlendKernel kernel;
};

// Every row of the table whose instruction set is usable here (the processor runs it and
// GFXDD7_DISABLE does not name it), each with every format of the test set its layout accepts.
std::vector<KernelPath> allKernelPaths();
void PrintTo(const KernelPath& path, std::ostream* os);

// Memory whose last byte lies just before a page that may not be touched, so any read or write
// past the end faults in every build, not only under AddressSanitizer.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* data() { return _data; }
    std::size_t size() const { return _size; }

private:
    uint8_t* _base = nullptr;
    std::size_t _mapped = 0;
    uint8_t* _data = nullptr;
    std::size_t _size = 0;
};

// Fewer cases where the build is slow (sanitizers, no optimisation); the full domain elsewhere.
bool reducedDomain();

// Alphas of the exhaustive tests: all 256, or a spread that keeps 0, 1, 127, 128, 129, 254, 255.
std::vector<int> testAlphas();

// Empty when `got` (the target bytes after the kernel ran on `job`) equals `expected`, else the first
// differing pixel with its inputs; `before` holds the target bytes as they were.
std::string firstDifference(const KernelPath& path, const gfxBlendJob& job, const uint8_t* before,
                            const uint8_t* expected, const uint8_t* got, std::size_t dstBytes);
