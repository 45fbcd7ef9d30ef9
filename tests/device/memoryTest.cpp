// The plug-in's blocks from the host's memory manager: each category lands in the host's category
// of that number, a size the 32-bit request cannot carry is refused rather than cut short, and no
// memory manager means no block instead of a crash.
#include "deviceFixture.h"
#include "device/gfxMemory.h"
#include "engine/gfxHostMemory.h"

#include <cstdint>

namespace {

using MemoryTest = DeviceTest;

TEST_F(MemoryTest, EachCategoryIsTheHostsCategoryOfItsNumber) {
    const struct {
        gfxMemoryCategory category;
        int hostCategory;
    } cases[] = {{gfxMemoryCategory::LoneDeviceState, 0},
                 {gfxMemoryCategory::AlphaLayers, 1},
                 {gfxMemoryCategory::Subsystem, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostCategory);
        void* block = gfxAllocate(c.category, 24);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(gfxHostMemory()->stats(c.hostCategory).blocks, 1u);
        EXPECT_EQ(gfxHostMemory()->stats(c.hostCategory).bytes, 24u);
        gfxFree(c.category, block);
        EXPECT_EQ(gfxHostMemory()->stats(c.hostCategory).blocks, 0u);
    }
    EXPECT_EQ(gfxHostMemory()->wrongCategoryFrees(), 0u);
}

TEST_F(MemoryTest, ASizeBeyondThirtyTwoBitsIsRefusedWithoutAsking) {
    if (sizeof(std::size_t) <= sizeof(uint32_t)) GTEST_SKIP() << "every size fits the request";
    const uint64_t tooLarge = uint64_t{UINT32_MAX} + 1;
    EXPECT_EQ(gfxAllocate(gfxMemoryCategory::Subsystem, static_cast<std::size_t>(tooLarge)), nullptr);
    EXPECT_EQ(gfxHostMemory()->requestCount(), 0u);
}

TEST_F(MemoryTest, WithoutAMemoryManagerNothingIsGrantedAndNothingGivenBack) {
    void* block = gfxAllocate(gfxMemoryCategory::Subsystem, 8);
    ASSERT_NE(block, nullptr);
    MemoryMgr* const manager = g_MemoryPtr;
    g_MemoryPtr = nullptr;
    EXPECT_EQ(gfxAllocate(gfxMemoryCategory::Subsystem, 8), nullptr);
    gfxFree(gfxMemoryCategory::Subsystem, block); // no manager to give it to: a no-op
    g_MemoryPtr = manager;
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 1u);
    gfxFree(gfxMemoryCategory::Subsystem, block);
    EXPECT_EQ(gfxHostMemory()->stats(2).blocks, 0u);
}

} // namespace
