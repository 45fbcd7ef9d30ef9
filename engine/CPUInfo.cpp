/*
 * Reads CPUID leaves 0 and 1 once, while statics are initialised, and keeps the result in
 * g_CPUInfo; on other processors the record stays value-initialised.
 */
#include "engine/gfxHostCPU.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define GFX_HAS_CPUID 1
#endif

namespace {
constexpr uint32_t kCpuidMMX = 1u << 23; // CPUID leaf 1, EDX
} // namespace

CPUInfo_s gfxDetectCPU() {
    CPUInfo_s info{};
#if defined(GFX_HAS_CPUID)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return info;
    info.maxLeaf = eax;
    // Leaf 0 spells the vendor across EBX, EDX, ECX, hence the copies' order.
    std::memcpy(info.vendor + 0, &ebx, 4);
    std::memcpy(info.vendor + 4, &edx, 4);
    std::memcpy(info.vendor + 8, &ecx, 4);
    if (info.maxLeaf < 1 || !__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return info;
    info.signature = eax;
    info.extFeatures = edx;
    if (edx & kCpuidMMX) info.features |= kCPUFeatureMMX;
#endif
    return info;
}

CPUInfo_s g_CPUInfo = gfxDetectCPU();
