// Compiled with -m32 only: ddraw.h asserts the three structure sizes on 32-bit x86; the offsets
// below are the fields that callers fill or read at a fixed position.
#include "ddraw.h"

#include <cstddef>

static_assert(sizeof(void*) == 4, "compiled for 32-bit x86, where ddraw.h checks its sizes");
static_assert(offsetof(DDSURFACEDESC2, lpSurface) == 36, "lpSurface");
static_assert(offsetof(DDSURFACEDESC2, ddpfPixelFormat) == 72, "ddpfPixelFormat");
static_assert(offsetof(DDSURFACEDESC2, ddsCaps) == 104, "ddsCaps");
static_assert(offsetof(DDBLTFX, dwFillColor) == 80, "dwFillColor");
static_assert(offsetof(DDCAPS, ddsCaps) == 364, "DDCAPS::ddsCaps");
