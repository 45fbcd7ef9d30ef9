#include "bitmaps/gfxBitmapDD7Formats.h"
#include "host/CPUInfo.h"
#include "host/qoLogger.h"
#include "renderer/gfxRendererDD7.h"

namespace {
// The host's processor record reports MMX in bit 22 of its third word.
constexpr uint32_t kMMXFeature = 1u << 22;
} // namespace

// The class fits the display's depth at the time of the call; a null from the class's operator new
// (memory refused) reaches the host as null without a message.
gfxBitmap* gfxRendererDD7::createBitmap() {
    switch (_bitsPerPixel) {
    case 16:
        return new gfxBitmapDD7_16;
    case 24:
        return new gfxBitmapDD7_24;
    case 32:
        if (g_CPUInfo.features & kMMXFeature) return new gfxBitmapDD7_32MMX;
        return new gfxBitmapDD7_32;
    default:
        qoLogger::log(2, "Unsupported Pixel Format: %d\f", _bitsPerPixel);
        return nullptr;
    }
}
