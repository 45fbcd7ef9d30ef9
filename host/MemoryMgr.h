// The host's memory manager. Every block the plug-in uses comes from here, tagged with a
// category, and goes back in the same category.
//
// Categories the plug-in uses:
//   0  a gfxDirectDraw7 object deleted on its own
//   1  alpha layers of bitmaps
//   2  the renderer, the gfxSubsystem wrapper, bitmap objects, the device and mode lists
#pragma once

#include "gfxExport.h"

#include <cstdint>

class ENGINE_API MemoryMgr {
public:
    // A block of `size` bytes (contents undefined), or null when the request is refused.
    ENGINE_ENTRY void* alloc(int category, uint32_t size);
    // Returns a block obtained in `category`; the result is the host's and not looked at.
    ENGINE_ENTRY int free(int category, void* block);
};

// The host's memory manager; never null while the plug-in runs.
ENGINE_API ENGINE_ENTRY extern MemoryMgr* g_MemoryPtr;
