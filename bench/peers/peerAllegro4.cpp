// Allegro 4's translucent sprites on memory bitmaps. Allegro owns its bitmaps' memory, so the peer
// draws on its own copies of the scene's pixels (made once, outside the timing) and copies its
// target back only to have its result checked.
//
//   blitAlpha             set_trans_blender(0, 0, 0, alpha) and draw_trans_sprite
//   blitAlphaLayer        set_alpha_blender and draw_trans_sprite of a 32-bit RGBA sprite holding
//                         the effective alpha (Allegro's only per-pixel alpha, at every depth)
//   blitTinted            two passes: the tint colour cleared into a scratch sprite, the source
//                         drawn onto it with set_multiply_blender(0, 0, 0, 255), then the scratch
//                         drawn with set_trans_blender(0, 0, 0, alpha)
//   blitTintedAlphaLayer  the same on a 32-bit scratch, whose alpha is then written from an 8-bit
//                         sprite of the effective alpha (set_write_alpha_blender) before the
//                         scratch is drawn with set_alpha_blender: four passes in all
//   lit (related only)    draw_lit_sprite with the tint as the blender colour and the alpha as
//                         the light level: mixes the source towards the tint and writes it opaque,
//                         reading no target pixel; timed for reference, never compared
//
// Allegro keeps 5 bits of alpha on 15 and 16-bit targets and mixes y + (x - y) * n / 256 with n
// raised by one; the blender is global, so every draw sets it again (a few stores).
#include "peers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

namespace bench {

namespace {

// Without a graphics mode Allegro assumes red in the low bits; the scene's layouts have blue there.
bool allegroReady() {
    static const bool ready = [] {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return false;
        _rgb_r_shift_15 = 10, _rgb_g_shift_15 = 5, _rgb_b_shift_15 = 0;
        _rgb_r_shift_16 = 11, _rgb_g_shift_16 = 5, _rgb_b_shift_16 = 0;
        _rgb_r_shift_24 = 16, _rgb_g_shift_24 = 8, _rgb_b_shift_24 = 0;
        _rgb_r_shift_32 = 16, _rgb_g_shift_32 = 8, _rgb_b_shift_32 = 0, _rgb_a_shift_32 = 24;
        return true;
    }();
    return ready;
}

// Allegro counts only the colour bits: 555 pixels are its depth 15.
int allegroDepth(Layout layout) {
    return layout == Layout::Rgb555 ? 15 : depthOf(layout);
}

struct BitmapFree {
    void operator()(BITMAP* b) const { destroy_bitmap(b); }
};
using Bitmap = std::unique_ptr<BITMAP, BitmapFree>;

Bitmap copyOf(const Plane& plane, int depth) {
    Bitmap bitmap(create_bitmap_ex(depth, plane.width, plane.height));
    for (int y = 0; y < plane.height; ++y)
        std::memcpy(bitmap->line[y], plane.row(y), static_cast<size_t>(plane.width) * plane.bytesPerPixel);
    return bitmap;
}

void copyInto(BITMAP* bitmap, const Plane& plane) {
    for (int y = 0; y < plane.height; ++y)
        std::memcpy(bitmap->line[y], plane.row(y), static_cast<size_t>(plane.width) * plane.bytesPerPixel);
}

void copyInto(Plane& plane, const BITMAP* bitmap) {
    for (int y = 0; y < plane.height; ++y)
        std::memcpy(plane.row(y), bitmap->line[y], static_cast<size_t>(plane.width) * plane.bytesPerPixel);
}

enum class Method { Alpha, AlphaLayer, Tinted, TintedAlphaLayer, Lit };

class AllegroBlend : public Contender {
public:
    AllegroBlend(Method method, Scene& scene)
        : _scene(scene), _method(method), _depth(allegroDepth(scene.layout)) {
        const int w = scene.geometry.width, h = scene.geometry.height;
        for (int f = 0; f < scene.frames; ++f) {
            _targets.push_back(copyOf(scene.targets[f], _depth));
            if (method == Method::AlphaLayer || method == Method::TintedAlphaLayer)
                _sources.push_back(copyOf(scene.argbSource(f), 32));
            else
                _sources.push_back(copyOf(scene.sources[f], _depth));
            if (method == Method::TintedAlphaLayer) _alphas.push_back(copyOf(scene.effectiveAlpha(f), 8));
        }
        if (method == Method::Tinted) _scratch.reset(create_bitmap_ex(_depth, w, h));
        if (method == Method::TintedAlphaLayer) _scratch.reset(create_bitmap_ex(32, w, h));
    }

    void draw(int frame) override {
        BITMAP* target = _targets[frame].get();
        BITMAP* source = _sources[frame].get();
        const uint8_t* t = _scene.tint;
        switch (_method) {
        case Method::Alpha:
            set_trans_blender(0, 0, 0, _scene.alpha);
            draw_trans_sprite(target, source, _scene.x, _scene.y);
            break;
        case Method::AlphaLayer:
            set_alpha_blender();
            draw_trans_sprite(target, source, _scene.x, _scene.y);
            break;
        case Method::Tinted:
            clear_to_color(_scratch.get(), makecol_depth(_depth, t[0], t[1], t[2]));
            set_multiply_blender(0, 0, 0, 255);
            draw_trans_sprite(_scratch.get(), source, 0, 0);
            set_trans_blender(0, 0, 0, _scene.alpha);
            draw_trans_sprite(target, _scratch.get(), _scene.x, _scene.y);
            break;
        case Method::TintedAlphaLayer:
            clear_to_color(_scratch.get(), makecol32(t[0], t[1], t[2]));
            set_multiply_blender(0, 0, 0, 255);
            draw_trans_sprite(_scratch.get(), source, 0, 0);
            set_write_alpha_blender();
            draw_trans_sprite(_scratch.get(), _alphas[frame].get(), 0, 0);
            set_alpha_blender();
            draw_trans_sprite(target, _scratch.get(), _scene.x, _scene.y);
            break;
        case Method::Lit:
            set_trans_blender(t[0], t[1], t[2], 0);
            draw_lit_sprite(target, source, _scene.x, _scene.y, _scene.alpha);
            break;
        }
    }

    void pullTarget(int frame) override { copyInto(_targets[frame].get(), _scene.targets[frame]); }
    void pushTarget(int frame) override { copyInto(_scene.targets[frame], _targets[frame].get()); }

private:
    Scene& _scene;
    Method _method;
    int _depth;
    std::vector<Bitmap> _sources, _targets, _alphas;
    Bitmap _scratch;
};

bool anyOp(gfxBlendOp, Layout) {
    return true;
}
bool tintOnly(gfxBlendOp op, Layout) {
    return op == gfxBlendOp::Tinted;
}

std::unique_ptr<Contender> makeBlend(gfxBlendOp op, Scene& scene) {
    if (!allegroReady()) return nullptr;
    static const Method methods[] = {Method::Alpha, Method::AlphaLayer, Method::Tinted,
                                     Method::TintedAlphaLayer};
    return std::make_unique<AllegroBlend>(methods[static_cast<int>(op)], scene);
}

std::unique_ptr<Contender> makeLit(gfxBlendOp, Scene& scene) {
    if (!allegroReady()) return nullptr;
    return std::make_unique<AllegroBlend>(Method::Lit, scene);
}

} // namespace

std::vector<PeerMethod> allegro4Methods() {
    // Allegro 4's blenders are plain C, one pixel at a time.
    return {{"allegro4", true, anyOp, makeBlend, "none"}, {"allegro4-lit", false, tintOnly, makeLit, "none"}};
}

} // namespace bench
