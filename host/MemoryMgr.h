// The host's memory manager. Every block the plug-in uses comes from here, tagged with a
// category, and goes back in the same category.
//
// Categories the plug-in uses:
//   0  a gfxDirectDraw7 object deleted on its own
//   1  alpha layers of bitmaps
//   2  the renderer, the gfxSubsystem wrapper, bitmap objects, the device and mode lists
// and the host's own:
//   3  pixels of Image objects
#pragma once

#include "gfxExport.h"

#include <cstddef>
#include <cstdint>

class ENGINE_API MemoryMgr {
public:
    static constexpr int kCategoryCount = 8;
    static constexpr int kImageCategory = 3;

    struct CategoryStats_s {
        uint64_t blocks;      // blocks outstanding now
        uint64_t bytes;       // bytes outstanding now
        uint64_t peakBytes;   // most bytes outstanding at once
        uint64_t allocations; // granted requests since the last reset
        uint64_t refusals;    // refused requests since the last reset
    };

    MemoryMgr();
    ~MemoryMgr();
    MemoryMgr(const MemoryMgr&) = delete;
    MemoryMgr& operator=(const MemoryMgr&) = delete;

    // A block of `size` bytes (contents undefined), or null when the request is refused.
    // A request for 0 bytes gives a distinct non-null block unless refused.
    ENGINE_ENTRY void* alloc(int category, uint32_t size);
    // Returns a block obtained in `category`. 0 on success; a negative value (and a level-2 log
    // line) when the block is unknown or was obtained in another category, in which case the block
    // is left alone.
    ENGINE_ENTRY int free(int category, void* block);

    // Accounting, for the host and its tests.
    CategoryStats_s stats(int category) const;
    uint64_t outstandingBlocks() const;  // over all categories
    uint64_t wrongCategoryFrees() const; // frees caught in the wrong category or of unknown blocks
    uint64_t requestCount() const;       // requests seen (granted or refused) since the last reset
    // Writes one line per category with blocks outstanding to the log (level 2); returns the number
    // of outstanding blocks.
    uint64_t reportOutstanding() const;

    // Refusal on demand: the k-th request from now (1-based; 0 turns it off) is refused, and/or
    // every request of one category (-1 turns it off).
    void refuseRequest(uint64_t k);
    void refuseCategory(int category);
    // Forgets refusals and counters (not the outstanding blocks).
    void resetCounters();

private:
    struct Impl;
    Impl* _impl;
};

// The host's memory manager. Points at a process-wide default instance from static
// initialisation on, so it is never null; tests may point it at their own instance.
ENGINE_API ENGINE_ENTRY extern MemoryMgr* g_MemoryPtr;
