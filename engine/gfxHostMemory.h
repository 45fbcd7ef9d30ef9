// The reference host's memory manager: the boundary's MemoryMgr (host/MemoryMgr.h) with the
// accounting and the refusal hooks that the host and its tests use. g_MemoryPtr points at one of
// these from static initialisation on; a MemoryMgr that is not one of them grants nothing.
//
// Categories beyond the plug-in's (0 to 2):
//   3  pixels of images
#pragma once

#include "../host/MemoryMgr.h"

#include <cstddef>
#include <cstdint>

class ENGINE_API gfxHostMemoryMgr : public MemoryMgr {
public:
    static constexpr int kCategoryCount = 8;
    static constexpr int kImageCategory = 3;

    struct CategoryStats {
        uint64_t blocks;      // blocks outstanding now
        uint64_t bytes;       // bytes outstanding now
        uint64_t peakBytes;   // most bytes outstanding at once
        uint64_t allocations; // granted requests since the last reset
        uint64_t refusals;    // refused requests since the last reset
    };

    gfxHostMemoryMgr();
    ~gfxHostMemoryMgr();
    gfxHostMemoryMgr(const gfxHostMemoryMgr&) = delete;
    gfxHostMemoryMgr& operator=(const gfxHostMemoryMgr&) = delete;

    // The host manager behind a MemoryMgr, or null when it is not one of the host's.
    static gfxHostMemoryMgr* of(const MemoryMgr* manager);

    // A block of `size` bytes (contents undefined), or null when the request is refused.
    // A request for 0 bytes gives a distinct non-null block unless refused.
    void* alloc(int category, uint32_t size);
    // Returns a block obtained in `category`. 0 on success; a negative value (and a level-2 log
    // line) when the block is unknown or was obtained in another category, in which case the block
    // is left alone.
    int free(int category, void* block);

    CategoryStats stats(int category) const;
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

// The host manager g_MemoryPtr points at; null when a test pointed it at another kind.
ENGINE_API gfxHostMemoryMgr* gfxHostMemory();
