/*
 * Forwards block requests and returns to the host's manager.
 */
#include "device/gfxMemory.h"

#include "host/MemoryMgr.h"

#include <cstdint>

void* gfxAllocate(gfxMemoryCategory category, std::size_t size) noexcept {
    // Unchecked, a 64-bit size of 0x100000010 would narrow to 16.
    if (!g_MemoryPtr || size > UINT32_MAX) return nullptr;
    return g_MemoryPtr->alloc(static_cast<int>(category), static_cast<uint32_t>(size));
}

void gfxFree(gfxMemoryCategory category, void* block) noexcept {
    // With no manager, the block is left unreleased.
    if (block && g_MemoryPtr) g_MemoryPtr->free(static_cast<int>(category), block);
}
