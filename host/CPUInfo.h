// The host's record of the processor it runs on.
#pragma once

#include "gfxExport.h"

#include <cstdint>

// The plug-in reads one bit: bit 22 of the third word (bit 6 of byte 10) reports MMX. The other
// words are the host's description of the processor.
struct CPUInfo_s {
    uint32_t maxLeaf;     // highest standard CPUID leaf
    uint32_t signature;   // family, model and stepping (CPUID leaf 1, EAX)
    uint32_t features;    // the host's feature word; bit 22 reports MMX
    uint32_t extFeatures; // CPUID leaf 1 EDX as the processor reports it
    char vendor[16];      // CPUID leaf 0 vendor text, NUL-terminated; empty off x86
};

// Filled by the host at start-up.
ENGINE_API ENGINE_ENTRY extern CPUInfo_s g_CPUInfo;
