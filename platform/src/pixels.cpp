// Pixel memory and the row routines behind Blt and BltFast. Every routine works row by row with
// memcpy/memmove or a fill of one row that is then copied, so a full-screen copy or fill costs about
// what one memcpy of the screen does.
#include "system.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOFTDD_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOFTDD_ASAN 1
#endif
#if defined(SOFTDD_ASAN)
#include <sanitizer/asan_interface.h>
#define SOFTDD_POISON(p, n) __asan_poison_memory_region((p), (n))
#define SOFTDD_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define SOFTDD_POISON(p, n) ((void)(p), (void)(n))
#define SOFTDD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace softdd {

namespace {

// Larger blocks are refused as out of memory, which keeps absurd requests from reaching the heap.
constexpr size_t kMaxBufferBytes = static_cast<size_t>(512) << 20;

// Large blocks come page-aligned from the allocator, so two screens' rows would lie a multiple of
// 4 KiB apart and every row copy between them would stall on false store-to-load dependencies
// (4K aliasing). Each buffer therefore starts at its own offset into its block, one of 64
// multiples of 64 bytes; the bytes before it are poisoned for AddressSanitizer, so an access
// before the first pixel is still caught.
size_t nextSkew() {
    static size_t count = 0;
    return (count++ * 17 % 64) * 64;
}

void storePixel(uint8_t* p, int bytesPerPixel, uint32_t v) {
    switch (bytesPerPixel) {
    case 2: {
        uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
        break;
    }
    case 3:
        p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8),
        p[2] = static_cast<uint8_t>(v >> 16);
        break;
    default:
        std::memcpy(p, &v, 4);
        break;
    }
}

// Source coordinate of destination offset d in a span of dstLen that shows srcLen source pixels:
// the source pixel under the centre of the destination pixel, floor((d + 1/2) * srcLen / dstLen).
int64_t nearest(int64_t d, int64_t srcLen, int64_t dstLen) {
    return ((2 * d + 1) * srcLen) / (2 * dstLen);
}

} // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::make(int width, int height, int bpp) {
    if (width < 1 || height < 1 || (bpp != 16 && bpp != 24 && bpp != 32)) return nullptr;
    if (width > 65536 || height > 65536) return nullptr;
    int bytesPerPixel = bpp / 8;
    int pitch = pitchFor(width, bpp);
    size_t size = static_cast<size_t>(pitch) * static_cast<size_t>(height - 1) +
                  static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    if (size > kMaxBufferBytes) return nullptr;
    const size_t skew = nextSkew();
    uint8_t* block = new (std::nothrow) uint8_t[skew + size];
    if (!block) return nullptr;
    std::shared_ptr<PixelBuffer> buffer(new (std::nothrow) PixelBuffer());
    if (!buffer) {
        delete[] block;
        return nullptr;
    }
    uint8_t* data = block + skew;
    std::memset(data, 0, size);
    SOFTDD_POISON(block, skew);
    buffer->_block = block;
    buffer->_data = data;
    buffer->_size = size;
    buffer->_width = width;
    buffer->_height = height;
    buffer->_pitch = pitch;
    buffer->_bytesPerPixel = bytesPerPixel;
    return buffer;
}

PixelBuffer::~PixelBuffer() {
    SOFTDD_UNPOISON(_block, static_cast<size_t>(_data - _block));
    delete[] _block;
}

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.empty()) return {};
    return r;
}

void fillPixels(PixelBuffer& dst, const Rect& area, uint32_t value) {
    if (area.empty()) return;
    const int bpp = dst.bytesPerPixel();
    const size_t rowBytes = static_cast<size_t>(area.width()) * static_cast<size_t>(bpp);
    uint8_t* first =
        dst.row(static_cast<int>(area.top)) + static_cast<size_t>(area.left) * static_cast<size_t>(bpp);
    uint8_t bytes[4];
    storePixel(bytes, bpp, value);
    if (std::all_of(bytes, bytes + bpp, [&](uint8_t b) { return b == bytes[0]; })) {
        for (int64_t y = area.top; y < area.bottom; ++y)
            std::memset(dst.row(static_cast<int>(y)) +
                            static_cast<size_t>(area.left) * static_cast<size_t>(bpp),
                        bytes[0], rowBytes);
        return;
    }
    if (bpp == 2) {
        uint16_t v = static_cast<uint16_t>(value);
        std::fill_n(reinterpret_cast<uint16_t*>(first), static_cast<size_t>(area.width()), v);
    } else if (bpp == 4) {
        std::fill_n(reinterpret_cast<uint32_t*>(first), static_cast<size_t>(area.width()), value);
    } else {
        // Lay one pixel down, then double the filled prefix until the row is full.
        std::memcpy(first, bytes, 3);
        size_t done = 3;
        while (done < rowBytes) {
            size_t n = std::min(done, rowBytes - done);
            std::memcpy(first + done, first, n);
            done += n;
        }
    }
    for (int64_t y = area.top + 1; y < area.bottom; ++y)
        std::memcpy(dst.row(static_cast<int>(y)) + static_cast<size_t>(area.left) * static_cast<size_t>(bpp),
                    first, rowBytes);
}

void copyPixels(PixelBuffer& dst, const Rect& destRect, const Rect& clip, PixelBuffer& src,
                const Rect& srcRect) {
    if (clip.empty() || destRect.empty() || srcRect.empty()) return;
    const int bpp = dst.bytesPerPixel();
    const size_t rowBytes = static_cast<size_t>(clip.width()) * static_cast<size_t>(bpp);

    if (destRect.width() == srcRect.width() && destRect.height() == srcRect.height()) {
        const int64_t sx = srcRect.left + (clip.left - destRect.left);
        const int64_t sy = srcRect.top + (clip.top - destRect.top);
        const int64_t rows = clip.height();
        // Within one buffer, copy bottom-up when the destination lies below the source, so every
        // source row is read before it is overwritten; memmove covers overlap inside a row.
        const bool upward = &dst == &src && clip.top > sy;
        for (int64_t i = 0; i < rows; ++i) {
            int64_t r = upward ? rows - 1 - i : i;
            std::memmove(dst.row(static_cast<int>(clip.top + r)) +
                             static_cast<size_t>(clip.left) * static_cast<size_t>(bpp),
                         src.row(static_cast<int>(sy + r)) +
                             static_cast<size_t>(sx) * static_cast<size_t>(bpp),
                         rowBytes);
        }
        return;
    }

    // Stretch: the source is read from a private copy when it shares the destination's memory.
    std::unique_ptr<uint8_t[]> copy;
    const uint8_t* srcBase = src.data();
    size_t srcPitch = static_cast<size_t>(src.pitch());
    int64_t srcLeft = srcRect.left, srcTop = srcRect.top;
    if (&dst == &src) {
        srcPitch = static_cast<size_t>(srcRect.width()) * static_cast<size_t>(bpp);
        copy.reset(new (std::nothrow) uint8_t[srcPitch * static_cast<size_t>(srcRect.height())]);
        if (!copy) return;
        for (int64_t y = 0; y < srcRect.height(); ++y)
            std::memcpy(copy.get() + static_cast<size_t>(y) * srcPitch,
                        src.row(static_cast<int>(srcRect.top + y)) +
                            static_cast<size_t>(srcRect.left) * static_cast<size_t>(bpp),
                        srcPitch);
        srcBase = copy.get();
        srcLeft = 0, srcTop = 0;
    }

    std::vector<size_t> columns(static_cast<size_t>(clip.width()));
    for (int64_t x = clip.left; x < clip.right; ++x)
        columns[static_cast<size_t>(x - clip.left)] =
            static_cast<size_t>(srcLeft + nearest(x - destRect.left, srcRect.width(), destRect.width())) *
            static_cast<size_t>(bpp);

    int64_t previousRow = -1;
    uint8_t* previousOut = nullptr;
    for (int64_t y = clip.top; y < clip.bottom; ++y) {
        uint8_t* out =
            dst.row(static_cast<int>(y)) + static_cast<size_t>(clip.left) * static_cast<size_t>(bpp);
        int64_t sy = srcTop + nearest(y - destRect.top, srcRect.height(), destRect.height());
        if (sy == previousRow) {
            std::memcpy(out, previousOut, rowBytes);
            continue;
        }
        const uint8_t* in = srcBase + static_cast<size_t>(sy) * srcPitch;
        switch (bpp) {
        case 2:
            for (size_t i = 0; i < columns.size(); ++i)
                std::memcpy(out + 2 * i, in + columns[i], 2);
            break;
        case 3:
            for (size_t i = 0; i < columns.size(); ++i)
                std::memcpy(out + 3 * i, in + columns[i], 3);
            break;
        default:
            for (size_t i = 0; i < columns.size(); ++i)
                std::memcpy(out + 4 * i, in + columns[i], 4);
            break;
        }
        previousRow = sy;
        previousOut = out;
    }
}

} // namespace softdd
