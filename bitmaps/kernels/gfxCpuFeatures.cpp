/*
 * Works out which instruction sets the process may use, in two stages. On x86, CPUID and XCR0 are
 * copied into a plain report, and gfxIsaSetOf derives a bit set from that report alone, so it
 * gives the same answer for the same report on any machine. The usable set is then the runnable
 * one less the names parsed from the environment. Both results sit in function-local statics, so
 * changing the variable after the first call has no effect.
 */
#include "bitmaps/kernels/gfxCpuFeatures.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#define GFX_CPU_X86 1
#else
#define GFX_CPU_X86 0
#endif

namespace {

constexpr bool bit(uint64_t word, int n) {
    return (word >> n) & 1;
}

#if GFX_CPU_X86
struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};

CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf) {
    CpuidRegisters r;
    __asm__ volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
    return r;
}

gfxCpuidReport readCpuid() {
    gfxCpuidReport report{};
    report.maxLeaf = cpuid(0, 0).eax;
    // The report starts zeroed, so whatever is skipped here or below reads as absent features.
    if (report.maxLeaf < 1) return report;
    const CpuidRegisters leaf1 = cpuid(1, 0);
    report.leaf1Ecx = leaf1.ecx;
    report.leaf1Edx = leaf1.edx;
    if (report.maxLeaf >= 7) report.leaf7Ebx = cpuid(7, 0).ebx;
    // XGETBV raises an invalid-opcode fault unless the system has set OSXSAVE, so this bit must be
    // tested first.
    if (bit(leaf1.ecx, 27)) {
        uint32_t low, high;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        // The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
        report.xcr0 = low | static_cast<uint64_t>(high) << 32;
    }
    return report;
}
#endif

// Lowers only the word's letters, so the table's names must be lower case. Both must end together:
// "avx" runs out before the 2 of "avx2" and fails.
bool sameLetters(const char* word, std::size_t length, const char* name) {
    std::size_t i = 0;
    for (; i < length && name[i]; ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return i == length && !name[i];
}

struct IsaName {
    const char* name;
    gfxIsaSet set;
};

constexpr gfxIsaSet kEverySimdSet = gfxIsaBit(gfxInstructionSet::Mmx) | gfxIsaBit(gfxInstructionSet::Sse2) |
                                    gfxIsaBit(gfxInstructionSet::Ssse3) | gfxIsaBit(gfxInstructionSet::Avx2) |
                                    gfxIsaBit(gfxInstructionSet::Avx512);

constexpr IsaName kIsaNames[] = {
    {"mmx", gfxIsaBit(gfxInstructionSet::Mmx)},       {"sse2", gfxIsaBit(gfxInstructionSet::Sse2)},
    {"ssse3", gfxIsaBit(gfxInstructionSet::Ssse3)},   {"avx2", gfxIsaBit(gfxInstructionSet::Avx2)},
    {"avx512", gfxIsaBit(gfxInstructionSet::Avx512)}, {"all", kEverySimdSet},
};

} // namespace

gfxIsaSet gfxIsaSetOf(const gfxCpuidReport& report) {
    gfxIsaSet set = gfxIsaBit(gfxInstructionSet::Generic);
    if (report.maxLeaf < 1) return set;
    if (bit(report.leaf1Edx, 23)) set |= gfxIsaBit(gfxInstructionSet::Mmx);
    if (bit(report.leaf1Edx, 26)) set |= gfxIsaBit(gfxInstructionSet::Sse2);
    if (bit(report.leaf1Ecx, 9)) set |= gfxIsaBit(gfxInstructionSet::Ssse3);
    // XCR0: bit 1 XMM, bit 2 YMM, bits 5 to 7 the opmask registers and the upper halves and upper
    // sixteen of the ZMM registers.
    const bool osxsave = bit(report.leaf1Ecx, 27), avx = bit(report.leaf1Ecx, 28);
    // Both bits must be set. An xcr0 of 0x07 passes here but gives 0 under 0xE0, allowing AVX2 and
    // ruling out AVX-512; 0xE7 passes both.
    const bool ymmSaved = osxsave && (report.xcr0 & 0x6) == 0x6;
    const bool zmmSaved = ymmSaved && (report.xcr0 & 0xE0) == 0xE0;
    const bool hasLeaf7 = report.maxLeaf >= 7;
    if (hasLeaf7 && avx && ymmSaved && bit(report.leaf7Ebx, 5)) set |= gfxIsaBit(gfxInstructionSet::Avx2);
    // AVX-512 F, BW and VL (leaf 7 ebx bits 16, 30, 31).
    if (hasLeaf7 && avx && zmmSaved && bit(report.leaf7Ebx, 16) && bit(report.leaf7Ebx, 30) &&
        bit(report.leaf7Ebx, 31))
        set |= gfxIsaBit(gfxInstructionSet::Avx512);
    return set;
}

gfxIsaSet gfxIsaSetNamed(const char* text) {
    gfxIsaSet set = 0;
    if (!text) return set;
    const char* p = text;
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == '\t')
            ++p;
        // After trailing separators the word is empty and matches nothing.
        const char* word = p;
        while (*p && *p != ',' && *p != ' ' && *p != '\t')
            ++p;
        const std::size_t length = static_cast<std::size_t>(p - word);
        for (const IsaName& n : kIsaNames)
            if (length && sameLetters(word, length, n.name)) set |= n.set;
    }
    return set;
}

bool gfxCpuSupports(gfxInstructionSet isa) {
#if GFX_CPU_X86
    static const gfxIsaSet runnable = gfxIsaSetOf(readCpuid());
    return gfxIsaIn(runnable, isa);
#else
    return isa == gfxInstructionSet::Generic;
#endif
}

gfxIsaSet gfxUsableInstructionSets() {
    static const gfxIsaSet usable = [] {
        gfxIsaSet set = 0;
        for (int i = 0; i < static_cast<int>(gfxInstructionSet::Count); ++i)
            if (gfxCpuSupports(static_cast<gfxInstructionSet>(i)))
                set |= gfxIsaBit(static_cast<gfxInstructionSet>(i));
        // An unset variable gives null, which names nothing and clears nothing. With 0x1F
        // runnable, "avx2,sse2" names 0x14 and leaves 0x0B: Generic, Mmx and Ssse3.
        return (set & ~gfxIsaSetNamed(std::getenv("GFXDD7_DISABLE"))) | gfxIsaBit(gfxInstructionSet::Generic);
    }();
    return usable;
}
