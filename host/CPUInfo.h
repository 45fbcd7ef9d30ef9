// The host's record of the processor it runs on.
#pragma once

#include "gfxExport.h"

#include <cstdint>

struct CPUInfo_s {
    uint32_t maxLeaf;     // highest standard CPUID leaf
    uint32_t signature;   // family, model and stepping (CPUID leaf 1, EAX)
    uint32_t features;    // the host's feature word; bit 22 (byte 10, bit 6 of the record) reports MMX
    uint32_t extFeatures; // CPUID leaf 1 EDX as the processor reports it
    char vendor[16];      // CPUID leaf 0 vendor text, NUL-terminated; empty off x86

    static constexpr uint32_t kFeatureMMX = 1u << 22;
    bool hasMMX() const { return (features & kFeatureMMX) != 0; }
};

// Filled by the host at start-up from CPUID; tests may overwrite it.
ENGINE_API ENGINE_ENTRY extern CPUInfo_s g_CPUInfo;

// What CPUID reports now (all zero on processors without it), for restoring g_CPUInfo.
ENGINE_API CPUInfo_s gfxDetectCPU();
