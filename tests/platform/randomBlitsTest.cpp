// Seeded random Blt, BltFast and Lock calls with rectangles in and out of range, against a plain
// per-pixel model of the surfaces. Under AddressSanitizer this also proves that no rectangle makes
// the stand-in touch memory outside a surface. A failing iteration names itself; rerun it alone
// by starting the loop there.
#include "standin.h"

#include <cmath>
#include <random>

using namespace standin_test;

namespace {

class RandomBlits : public StandIn {};

// Pixels lie row by row from the top with no padding, so pixel (x, y) is at y * width + x whatever
// pitch the surface has. Nothing checks the range here; callers test rectangles with inside()
// first.
struct Model {
    int width, height;
    std::vector<uint32_t> pixels;
    uint32_t& at(int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

Model modelOf(IDirectDrawSurface7* s) {
    Pixels p(s);
    Model m{static_cast<int>(p.desc.dwWidth), static_cast<int>(p.desc.dwHeight), {}};
    m.pixels.resize(static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            m.at(x, y) = p.get(x, y);
    return m;
}

// The rule for an acceptable rectangle: right and bottom are exclusive and may equal the surface
// size, while empty and inverted rectangles fail.
bool inside(const RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
           r.top < r.bottom;
}

// Nearest neighbour written independently of the stand-in: the source pixel under the centre of
// each destination pixel.
void modelBlt(Model& dst, const RECT& d, const Model& src, const RECT& s) {
    // Both rectangles must have passed inside(), which rules out a division by zero.
    const double sx = static_cast<double>(s.right - s.left) / (d.right - d.left);
    const double sy = static_cast<double>(s.bottom - s.top) / (d.bottom - d.top);
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x) {
            // Stretching 3 source pixels to 2 gives sx = 1.5, so the offsets are floor(0.75) = 0
            // and floor(2.25) = 2. The last centre lies half a step before the source's end, so u
            // stays below s.right.
            int u = s.left + static_cast<int>(std::floor((x - d.left + 0.5) * sx));
            int v = s.top + static_cast<int>(std::floor((y - d.top + 0.5) * sy));
            dst.at(x, y) =
                src.pixels[static_cast<size_t>(v) * static_cast<size_t>(src.width) + static_cast<size_t>(u)];
        }
}

TEST_F(RandomBlits, MatchAPerPixelModel) {
    windowed();
    // The fixed seed gives the same sequence on each run with a given standard library.
    std::mt19937 random(20240607);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto randomRect = [&](int width, int height) {
        // Mostly inside, sometimes crossing an edge, empty or inverted.
        int slack = between(0, 3) == 0 ? 6 : 0;
        RECT r;
        r.left = between(-slack, width - 1 + slack);
        r.top = between(-slack, height - 1 + slack);
        r.right = between(-slack, width + slack);
        r.bottom = between(-slack, height + slack);
        // Five times in six the edges are put in order. Otherwise they stay as drawn and may be
        // inverted; equal edges give an empty rectangle either way.
        if (between(0, 5) != 0) {
            if (r.left > r.right) std::swap(r.left, r.right);
            if (r.top > r.bottom) std::swap(r.top, r.bottom);
        }
        return r;
    };

    for (int iteration = 0; iteration < 999; ++iteration) {
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        // Source and destination share one depth, so the model can copy values without converting
        // them.
        const int bpp = between(0, 1) ? 16 : 32;
        IDirectDrawSurface7* src = offscreen(between(1, 23), between(1, 17), bpp);
        IDirectDrawSurface7* dst = offscreen(between(1, 29), between(1, 19), bpp);
        {
            // The block ends p before the surfaces are read and blitted. Values are cut to 16 bits
            // so that they fit either depth.
            Pixels p(src);
            for (DWORD y = 0; y < p.desc.dwHeight; ++y)
                for (DWORD x = 0; x < p.desc.dwWidth; ++x)
                    p.set(static_cast<int>(x), static_cast<int>(y), static_cast<uint32_t>(random()) & 0xFFFF);
        }
        // The model starts from the destination's real contents, so pixels outside the rectangle
        // are compared too.
        Model source = modelOf(src), expected = modelOf(dst);

        RECT d = randomRect(expected.width, expected.height), s = randomRect(source.width, source.height);
        const int call = between(0, 2);
        HRESULT result;
        if (call == 0) {
            result = dst->Blt(&d, src, &s, DDBLT_WAIT, nullptr);
            if (inside(d, expected.width, expected.height) && inside(s, source.width, source.height)) {
                ASSERT_EQ(result, DD_OK);
                modelBlt(expected, d, source, s);
            } else {
                ASSERT_EQ(result, DDERR_INVALIDRECT);
            }
        } else if (call == 1) {
            // Negative positions reach BltFast as huge unsigned numbers, -2 as 0xFFFFFFFE, and
            // must be refused and not wrap into the surface.
            const int x = between(-2, expected.width), y = between(-2, expected.height);
            result = dst->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), src, &s, DDBLTFAST_WAIT);
            // The target has the source's size, so modelBlt works at scale 1 and becomes a plain
            // copy.
            RECT to = {x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
            if (inside(s, source.width, source.height) && inside(to, expected.width, expected.height)) {
                ASSERT_EQ(result, DD_OK);
                modelBlt(expected, to, source, s);
            } else {
                ASSERT_EQ(result, DDERR_INVALIDRECT);
            }
        } else {
            DDSURFACEDESC2 desc = emptyDesc();
            result = dst->Lock(&d, &desc, DDLOCK_WAIT, nullptr);
            if (inside(d, expected.width, expected.height)) {
                ASSERT_EQ(result, DD_OK);
                // Write the locked rectangle through the answered pointer and pitch.
                for (int y = 0; y < d.bottom - d.top; ++y)
                    for (int x = 0; x < d.right - d.left; ++x) {
                        // lpSurface points at the corner of the locked rectangle, not of the
                        // surface, so x and y count from 0 here while the model adds d.left and
                        // d.top.
                        uint8_t* p = static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * (bpp / 8);
                        // Values run from 1 to 999, so they survive being cut to two bytes on a
                        // 16-bit surface.
                        const uint32_t v = static_cast<uint32_t>(iteration + 1);
                        std::memcpy(p, &v, static_cast<size_t>(bpp / 8));
                        expected.at(d.left + x, d.top + y) = v;
                    }
                ASSERT_EQ(dst->Unlock(nullptr), DD_OK);
            } else {
                ASSERT_EQ(result, DDERR_INVALIDRECT);
            }
        }
        // Runs after refused calls as well, where expected is unchanged, so a call that fails
        // after drawing something is caught.
        ASSERT_EQ(modelOf(dst).pixels, expected.pixels);
        src->Release();
        dst->Release();
    }
}

} // namespace
