/*
 * Converts single pixels of the locked 16-bit surface between byte channels and the device's mask,
 * shift and width fields.
 */
#include "bitmaps/gfxBitmapDD7Formats.h"

namespace {

// Moves a value left by `places`, or right when `places` is negative (channels wider than a byte).
uint32_t shiftBy(uint32_t value, int32_t places) {
    // A negative shift count is undefined in C++, hence the two directions.
    return places >= 0 ? value << places : value >> -places;
}

} // namespace

void gfxBitmapDD7_16::getPixel(int x, int y, uint8_t* rgb) {
    const uint8_t* address = _pixelAddress(x, y, kBitsPerPixel);
    if (!address || !rgb) return;
    const uint32_t pixel = static_cast<uint32_t>(address[0] | address[1] << 8);
    // The low bits stay 0: a full 5-bit field reads as 31 << 3 = 248, not 255.
    rgb[0] = static_cast<uint8_t>(shiftBy((pixel & _redBitMask) >> _redShift, 8 - _redBits));
    rgb[1] = static_cast<uint8_t>(shiftBy((pixel & _grnBitMask) >> _grnShift, 8 - _grnBits));
    rgb[2] = static_cast<uint8_t>(shiftBy((pixel & _bluBitMask) >> _bluShift, 8 - _bluBits));
}

void gfxBitmapDD7_16::setPixel(int x, int y, const uint8_t* rgb) {
    uint8_t* address = _pixelAddress(x, y, kBitsPerPixel);
    if (!address || !rgb) return;
    // Cutting each byte to its field's width first (255 >> 3 = 31 for 5 bits) keeps low bits out
    // of the neighbouring channel.
    const uint32_t pixel = shiftBy(shiftBy(rgb[0], _redBits - 8), _redShift) |
                           shiftBy(shiftBy(rgb[1], _grnBits - 8), _grnShift) |
                           shiftBy(shiftBy(rgb[2], _bluBits - 8), _bluShift);
    address[0] = static_cast<uint8_t>(pixel);
    address[1] = static_cast<uint8_t>(pixel >> 8);
}
