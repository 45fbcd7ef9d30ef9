// The host's memory manager: malloc underneath, with every live block recorded so that a free in
// the wrong category, a free of a block it never handed out and a leak are all visible.
#include "engine/gfxHostMemory.h"

#include "engine/gfxHostRegistry.h"

#include "host/qoLogger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

struct gfxHostMemoryMgr::Impl {
    struct Block {
        int category;
        uint32_t size;
        uint64_t request; // ordinal of the request that obtained it, for leak reports
    };

    mutable std::mutex mutex;
    std::unordered_map<void*, Block> blocks;
    CategoryStats stats[kCategoryCount] = {};
    uint64_t wrongFrees = 0;
    uint64_t requests = 0;
    uint64_t refuseAt = 0; // request ordinal to refuse, 0 for none
    int refusedCategory = -1;
};

namespace {

bool validCategory(int category) {
    return category >= 0 && category < gfxHostMemoryMgr::kCategoryCount;
}

// Never destroyed: blocks may still be returned by static destructors of other libraries after
// this library's own statics are gone. Made while the libraries are set up, before any host code
// runs: a refused request there would end the process before main, so the manager is then left
// out (null), said on the error stream, and a host sets its own (as the demo does) or stops.
GFX_HOST_REGISTRY(managers)

gfxHostMemoryMgr* defaultManager() {
    try {
        return new gfxHostMemoryMgr();
    } catch (const std::bad_alloc&) {
        std::fputs("engine: out of memory while setting up the default memory manager\n", stderr);
        return nullptr;
    }
}

} // namespace

MemoryMgr* g_MemoryPtr = defaultManager();

gfxHostMemoryMgr::gfxHostMemoryMgr() : _impl(new Impl()) {
    managers().add(static_cast<MemoryMgr*>(this), this);
}

gfxHostMemoryMgr::~gfxHostMemoryMgr() {
    managers().remove(static_cast<MemoryMgr*>(this));
    for (auto& entry : _impl->blocks)
        std::free(entry.first);
    delete _impl;
}

gfxHostMemoryMgr* gfxHostMemoryMgr::of(const MemoryMgr* manager) {
    return static_cast<gfxHostMemoryMgr*>(managers().find(manager));
}

gfxHostMemoryMgr* gfxHostMemory() {
    return gfxHostMemoryMgr::of(g_MemoryPtr);
}

void* MemoryMgr::alloc(int category, uint32_t size) {
    gfxHostMemoryMgr* host = gfxHostMemoryMgr::of(this);
    return host ? host->alloc(category, size) : nullptr;
}

int MemoryMgr::free(int category, void* block) {
    gfxHostMemoryMgr* host = gfxHostMemoryMgr::of(this);
    return host ? host->free(category, block) : -1;
}

void* gfxHostMemoryMgr::alloc(int category, uint32_t size) {
    uint64_t request;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        request = ++_impl->requests;
        const bool refused =
            !validCategory(category) || request == _impl->refuseAt || category == _impl->refusedCategory;
        if (request == _impl->refuseAt) _impl->refuseAt = 0;
        if (refused) {
            if (validCategory(category)) ++_impl->stats[category].refusals;
            return nullptr;
        }
    }
    // A zero-byte request still needs a distinct address to be tracked.
    void* block = std::malloc(size ? size : 1);
    std::lock_guard<std::mutex> lock(_impl->mutex);
    CategoryStats& stats = _impl->stats[category];
    if (!block) {
        ++stats.refusals;
        return nullptr;
    }
    // A block the book cannot hold is refused like one malloc could not give.
    try {
        _impl->blocks.emplace(block, Impl::Block{category, size, request});
    } catch (const std::bad_alloc&) {
        std::free(block);
        ++stats.refusals;
        return nullptr;
    }
    ++stats.blocks;
    ++stats.allocations;
    stats.bytes += size;
    stats.peakBytes = std::max(stats.peakBytes, stats.bytes);
    return block;
}

int gfxHostMemoryMgr::free(int category, void* block) {
    if (!block) return 0;
    int obtainedIn = -1;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        auto found = _impl->blocks.find(block);
        if (found != _impl->blocks.end() && found->second.category == category) {
            CategoryStats& stats = _impl->stats[category];
            --stats.blocks;
            stats.bytes -= found->second.size;
            _impl->blocks.erase(found);
            std::free(block);
            return 0;
        }
        ++_impl->wrongFrees;
        if (found != _impl->blocks.end()) obtainedIn = found->second.category;
    }
    // Logged outside the lock: the log must never be able to deadlock the allocator.
    if (obtainedIn >= 0)
        qoLogger::log(2, "^CFF0000MemoryMgr::free^c: block %p returned in category %d but obtained in %d\n",
                      block, category, obtainedIn);
    else
        qoLogger::log(2, "^CFF0000MemoryMgr::free^c: unknown block %p returned in category %d\n", block,
                      category);
    return -1;
}

gfxHostMemoryMgr::CategoryStats gfxHostMemoryMgr::stats(int category) const {
    if (!validCategory(category)) return CategoryStats{};
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->stats[category];
}

uint64_t gfxHostMemoryMgr::outstandingBlocks() const {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->blocks.size();
}

uint64_t gfxHostMemoryMgr::wrongCategoryFrees() const {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->wrongFrees;
}

uint64_t gfxHostMemoryMgr::requestCount() const {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->requests;
}

uint64_t gfxHostMemoryMgr::reportOutstanding() const {
    struct Line {
        CategoryStats stats;
        std::vector<uint64_t> requests;
    };
    std::vector<Line> lines(kCategoryCount);
    uint64_t total;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        for (int c = 0; c < kCategoryCount; ++c)
            lines[c].stats = _impl->stats[c];
        for (const auto& entry : _impl->blocks)
            lines[entry.second.category].requests.push_back(entry.second.request);
        total = _impl->blocks.size();
    }
    constexpr std::size_t kShownRequests = 8;
    for (int c = 0; c < kCategoryCount; ++c) {
        Line& line = lines[c];
        if (line.stats.blocks == 0) continue;
        std::sort(line.requests.begin(), line.requests.end());
        std::string ordinals;
        for (std::size_t i = 0; i < line.requests.size() && i < kShownRequests; ++i)
            ordinals += (i ? ", " : "") + std::to_string(line.requests[i]);
        if (line.requests.size() > kShownRequests) ordinals += ", ...";
        qoLogger::log(2,
                      "MemoryMgr: category %d: ^CFF0000%llu^c blocks, %llu bytes outstanding (requests %s)\n",
                      c, static_cast<unsigned long long>(line.stats.blocks),
                      static_cast<unsigned long long>(line.stats.bytes), ordinals.c_str());
    }
    return total;
}

void gfxHostMemoryMgr::refuseRequest(uint64_t k) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->refuseAt = k ? _impl->requests + k : 0;
}

void gfxHostMemoryMgr::refuseCategory(int category) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->refusedCategory = validCategory(category) ? category : -1;
}

void gfxHostMemoryMgr::resetCounters() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (CategoryStats& stats : _impl->stats) {
        stats.peakBytes = stats.bytes;
        stats.allocations = 0;
        stats.refusals = 0;
    }
    _impl->wrongFrees = 0;
    _impl->requests = 0;
    _impl->refuseAt = 0;
    _impl->refusedCategory = -1;
}
