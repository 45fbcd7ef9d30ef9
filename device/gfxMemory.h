// The plug-in's blocks from the host's memory manager. The host keeps its accounts by category, so
// each block is asked for and given back in the category of what it holds; a block given back in
// another category corrupts the host's accounts.
#pragma once

#include <cstddef>

enum class gfxMemoryCategory : int {
    LoneDeviceState = 0, // a gfxDirectDraw7 object made and deleted on its own
    AlphaLayers = 1,     // the alpha layers of bitmaps
    Subsystem = 2,       // the renderer, its gfxSubsystem wrapper, bitmap objects, device and mode lists
};

// A block of `size` bytes (contents undefined) in `category`; null when the host refuses it, when
// the size does not fit the memory manager's 32-bit request, or when there is no memory manager.
void* gfxAllocate(gfxMemoryCategory category, std::size_t size) noexcept;
// Gives back a block from gfxAllocate in the category it was asked for in; null is nothing.
void gfxFree(gfxMemoryCategory category, void* block) noexcept;
