// The visible screen as the control API reads it: a copy, a digest of a window's picture, RGB bytes.
#include "system.h"

#include <algorithm>
#include <cstring>

namespace softdd {

namespace {

// Reads the visible picture in three forms: readScreen copies it, screenDigest hashes it in place,
// and toRgb8 turns a copy into packed 8-bit RGB. The first two choose their source alike: the
// desktop's memory, unless the primary surface is the front of a flip chain that is not lost, when
// its own buffer and format are used. toRgb8 needs no system state; it goes through the Screen row
// by row, assembles pixels lowest byte first with readPixel, and cuts out channels by mask for
// widen to scale.
uint32_t readPixel(const uint8_t* p, int bytesPerPixel) {
    switch (bytesPerPixel) {
    case 2:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    case 3:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16;
    default:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
}

// Widens a channel of `bits` bits to 8 by repeating its bit pattern, so 0 stays 0 and the maximum
// becomes 255.
uint8_t widen(uint32_t value, int bits) {
    // A channel without bits reads as 0; without this return the loop below would gain no bits and
    // never end.
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    uint32_t wide = 0;
    int have = 0;
    while (have < 8) {
        // A 5-bit 22 (10110) takes two rounds: 22 * 32 + 22 = 726 in 10 bits, and dropping the
        // lowest 2 leaves 181.
        wide = wide << bits | value;
        have += bits;
    }
    return static_cast<uint8_t>(wide >> (have - 8));
}

} // namespace

Screen readScreen() {
    System& s = sys();
    // The desktop is made lazily, so this must run before its pointer is taken; the null check
    // below covers a failed allocation.
    ensureDesktop();
    PixelBuffer* memory = s.desktop.get();
    Format format = formatFor(s.mode.bpp);
    Surface* primary = s.primary;
    if (primary && primary->role == Surface::Role::ChainFront && !primary->lost) {
        memory = primary->memory.get();
        format = primary->format;
    }
    Screen screen;
    if (!memory) return screen;
    screen.width = memory->width();
    screen.height = memory->height();
    screen.bpp = format.bpp;
    std::copy(format.masks, format.masks + 3, screen.masks);
    screen.pitch = memory->pitch();
    screen.pixels.assign(static_cast<size_t>(screen.pitch) * static_cast<size_t>(screen.height), 0);
    std::memcpy(screen.pixels.data(), memory->data(), memory->size());
    return screen;
}

uint64_t screenDigest(HWND window) {
    System& s = sys();
    const Window* w = findWindow(window);
    if (!w) return 0;
    // Unlike readScreen, this does not make the desktop: without a live flip chain the digest is 0
    // until something else has made it.
    PixelBuffer* memory = s.desktop.get();
    Format format = formatFor(s.mode.bpp);
    Rect area = {w->info.x, w->info.y, static_cast<int64_t>(w->info.x) + w->info.clientWidth,
                 static_cast<int64_t>(w->info.y) + w->info.clientHeight};
    Surface* primary = s.primary;
    if (primary && primary->role == Surface::Role::ChainFront && !primary->lost) {
        memory = primary->memory.get();
        format = primary->format;
        area = {0, 0, memory->width(), memory->height()};
    }
    if (!memory) return 0;
    // Clipping keeps the row pointers inside the buffer when the window reaches past the screen.
    area = intersect(area, {0, 0, memory->width(), memory->height()});
    // FNV-1a over the picture's description, then its rows eight bytes at a time.
    uint64_t digest = 0xcbf29ce484222325ull;
    const auto mix = [&digest](uint64_t value) { digest = (digest ^ value) * 0x100000001b3ull; };
    mix(static_cast<uint64_t>(format.bpp));
    for (uint32_t mask : format.masks)
        mix(mask);
    mix(static_cast<uint64_t>(area.width()));
    mix(static_cast<uint64_t>(area.height()));
    if (area.empty()) return digest;
    const size_t rowBytes = static_cast<size_t>(area.width()) * static_cast<size_t>(memory->bytesPerPixel());
    for (int64_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* row = memory->row(static_cast<int>(y)) +
                             static_cast<size_t>(area.left) * static_cast<size_t>(memory->bytesPerPixel());
        size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, row + i, 8);
            mix(word);
        }
        // The tail goes in byte by byte: a row of 5 pixels at 3 bytes is one word and 7 single
        // bytes.
        for (; i < rowBytes; ++i)
            mix(row[i]);
    }
    return digest;
}

std::vector<uint8_t> toRgb8(const Screen& screen) {
    std::vector<uint8_t> rgb;
    int bytesPerPixel = screen.bpp / 8;
    if (screen.width <= 0 || screen.height <= 0 || bytesPerPixel < 2 || bytesPerPixel > 4) return rgb;
    // The last row may come without padding: 2 rows of 3 pixels at 3 bytes with a pitch of 12 need
    // 12 + 9 = 21 bytes.
    if (screen.pitch < screen.width * bytesPerPixel ||
        screen.pixels.size() < static_cast<size_t>(screen.pitch) * static_cast<size_t>(screen.height - 1) +
                                   static_cast<size_t>(screen.width * bytesPerPixel))
        return rgb;
    rgb.resize(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < screen.height; ++y) {
        const uint8_t* p = screen.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(screen.pitch);
        for (int x = 0; x < screen.width; ++x, p += bytesPerPixel) {
            uint32_t v = readPixel(p, bytesPerPixel);
            for (uint32_t mask : screen.masks)
                *out++ = widen((v & mask) >> shiftOf(mask), bitsOf(mask));
        }
    }
    return rgb;
}

} // namespace softdd
