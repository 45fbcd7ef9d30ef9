// The reference host's side of its processor record (host/CPUInfo.h).
#pragma once

#include "../host/CPUInfo.h"

#include <cstdint>

// The MMX bit of CPUInfo_s::features, where the plug-in reads it.
constexpr uint32_t kCPUFeatureMMX = 1u << 22;

inline bool gfxHasMMX(const CPUInfo_s& info) {
    return (info.features & kCPUFeatureMMX) != 0;
}

// What CPUID reports now (all zero on processors without it), for restoring g_CPUInfo.
ENGINE_API CPUInfo_s gfxDetectCPU();
