/*
 * Checks that the detected CPU record agrees with the compiler's own MMX test on x86, reports no
 * MMX elsewhere, and matches the global copy.
 */
#include "engine/gfxHostCPU.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CPUInfoTest, ReportsMmxAtTheBitThePlugInReads) {
    const CPUInfo_s info = gfxDetectCPU();
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_GE(info.maxLeaf, 1u);
    // CPUID supplies twelve vendor characters without a terminator, so the record must add one.
    EXPECT_EQ(std::strlen(info.vendor), 12u);
    __builtin_cpu_init();
    EXPECT_EQ(gfxHasMMX(info), __builtin_cpu_supports("mmx") != 0);
    // The plug-in reads byte 10, bit 6 of the record.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ((bytes[10] >> 6) & 1, gfxHasMMX(info) ? 1 : 0);
#else
    EXPECT_FALSE(gfxHasMMX(info));
#endif
    EXPECT_EQ(std::memcmp(&g_CPUInfo, &info, sizeof info), 0) << "the global is filled at start-up";
}

} // namespace
