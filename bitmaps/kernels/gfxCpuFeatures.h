// The instruction sets the blend kernels come in, what this processor and its system can run, and
// which of them the user has turned off.
//
// Detection reads CPUID itself, and XGETBV for the register state the system saves on a task
// switch: the compilers' own feature queries need a runtime library that not every target has. An
// instruction set counts as runnable only when the processor has every extension its kernels use
// and the system saves the registers they use (XMM and YMM for AVX2; those, the upper ZMM
// registers and the opmask registers for AVX-512).
//
// GFXDD7_DISABLE, read once when the kernels are first resolved, turns instruction sets off for
// the process: names separated by commas or blanks, in any case, from avx512, avx2, ssse3, sse2,
// mmx, or all for every one of them. Each name turns off its own family only (the kernels of the
// others stay), so that a report from the field can be reproduced on the shipped library kernel by
// kernel. Words it does not know are ignored.
#pragma once

#include <cstdint>

enum class gfxInstructionSet : uint8_t { Generic, Mmx, Sse2, Ssse3, Avx2, Avx512, Count };

// A set of instruction sets, one bit per gfxInstructionSet.
typedef uint32_t gfxIsaSet;

constexpr gfxIsaSet gfxIsaBit(gfxInstructionSet isa) {
    return isa < gfxInstructionSet::Count ? 1u << static_cast<unsigned>(isa) : 0u;
}
constexpr bool gfxIsaIn(gfxIsaSet set, gfxInstructionSet isa) {
    return (set & gfxIsaBit(isa)) != 0;
}

// What the processor reports, as the registers of the CPUID leaves and XCR0 hold it.
struct gfxCpuidReport {
    uint32_t maxLeaf;  // leaf 0, eax
    uint32_t leaf1Ecx; // leaf 1
    uint32_t leaf1Edx;
    uint32_t leaf7Ebx; // leaf 7, subleaf 0 (0 when maxLeaf < 7)
    uint64_t xcr0;     // XGETBV(0) (0 when OSXSAVE is clear)
};

// The instruction sets a processor with this report runs; Generic always.
gfxIsaSet gfxIsaSetOf(const gfxCpuidReport& report);
// The instruction sets GFXDD7_DISABLE's text names; null or empty names none. Generic never.
gfxIsaSet gfxIsaSetNamed(const char* text);

// Whether this processor can run the instruction set (read once, on first use).
bool gfxCpuSupports(gfxInstructionSet isa);
// The instruction sets the kernels may use in this process: those the processor runs, less those
// GFXDD7_DISABLE names (read once, on first use). Always holds Generic.
gfxIsaSet gfxUsableInstructionSets();
