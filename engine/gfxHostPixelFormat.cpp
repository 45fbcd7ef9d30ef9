// The display's pixel format, learnt through a bitmap's lock: the one way the contract offers.
#include "engine/gfxHostFramework.h"

namespace {

// The top `bits` bits of an 8-bit value, moved to `shift`; nothing for a channel without bits.
uint32_t field(uint8_t value, int32_t bits, int32_t shift, uint32_t mask) {
    if (bits <= 0 || bits > 8 || shift < 0 || shift > 31) return 0;
    return (static_cast<uint32_t>(value >> (8 - bits)) << shift) & mask;
}

} // namespace

bool gfxHostPixelFormat::read(gfxRenderer& renderer) {
    info = gfxLockInfo{};
    gfxBitmap* probe = renderer.createBitmap();
    if (!probe) return false;
    gfxLockInfo locked = {};
    bool found = false;
    if (probe->create("pixel format", 1, 1) == 1) {
        probe->lock(&locked);
        // A refused lock leaves the record as it was: still empty.
        found = locked.bits != nullptr && locked.bitsPerPixel > 0;
        if (found) probe->unlock();
    }
    delete probe;
    if (!found) return false;
    locked.bits = nullptr; // the probe's memory, gone with it
    info = locked;
    return true;
}

uint32_t gfxHostPixelFormat::pack(uint8_t red, uint8_t green, uint8_t blue) const {
    return field(red, info.redBits, info.redShift, info.redMask) |
           field(green, info.grnBits, info.grnShift, info.grnMask) |
           field(blue, info.bluBits, info.bluShift, info.bluMask);
}
