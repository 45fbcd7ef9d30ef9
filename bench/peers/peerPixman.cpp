// pixman on the scene's own memory: images wrap the scene's buffers, no copies.
//
//   blitAlpha             OVER, opaque source, solid mask of the constant alpha
//   blitAlphaLayer        OVER, opaque source, a8 mask holding the effective alpha
//   blitTinted            SRC of the source through a solid component-alpha mask of the tint into a
//                         scratch image (the source times the tint, channel by channel), then
//                         OVER of the scratch with the solid alpha mask
//   blitTintedAlphaLayer  the same two passes, the second with the a8 mask
//
// pixman picks its code paths when it is loaded, the widest the processor runs (SSE2 and SSSE3
// here, AVX2 in later versions). The peer "pixman-mmx" is pixman with those left aside through
// PIXMAN_DISABLE, in a process of its own, so that its MMX paths do the work: the fair peer of the
// MMX bitmap class's alpha-layer blend, and only of that.
//
// pixman computes d + (s - d) * a / 255 with rounding, where ours floors (s - d) * a / 256; its
// a8 mask is the effective alpha made beforehand, so pixman does not subtract the layer itself.
#include "peers.h"

#include <pixman.h>

namespace bench {

namespace {

pixman_format_code_t pixmanFormat(Layout layout) {
    switch (layout) {
    case Layout::Rgb565:
        return PIXMAN_r5g6b5;
    case Layout::Rgb555:
        return PIXMAN_x1r5g5b5;
    case Layout::Rgb24:
        return PIXMAN_r8g8b8;
    default:
        return PIXMAN_x8r8g8b8;
    }
}

struct ImageFree {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageFree>;

Image wrap(pixman_format_code_t format, const Plane& plane) {
    return Image(pixman_image_create_bits(format, plane.width, plane.height,
                                          reinterpret_cast<uint32_t*>(plane.buffer.data()), plane.pitch));
}

Image solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const pixman_color_t colour = {static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                                   static_cast<uint16_t>(b * 257), static_cast<uint16_t>(a * 257)};
    return Image(pixman_image_create_solid_fill(&colour));
}

class PixmanBlend : public Contender {
public:
    PixmanBlend(gfxBlendOp op, Scene& scene) : _scene(scene) {
        const pixman_format_code_t format = pixmanFormat(scene.layout);
        const bool layered = gfxIsLayered(op);
        _tinted = gfxIsTinted(op);
        for (int f = 0; f < scene.frames; ++f) {
            _sources.push_back(wrap(format, scene.sources[f]));
            _targets.push_back(wrap(format, scene.targets[f]));
            if (layered) _masks.push_back(wrap(PIXMAN_a8, scene.effectiveAlpha(f)));
        }
        if (!layered) _masks.push_back(solid(0, 0, 0, scene.alpha));
        if (_tinted) {
            _scratchPlane.allocate(scene.geometry.width, scene.geometry.height, scene.info.bytesPerPixel);
            _scratch = wrap(format, _scratchPlane);
            _tint = solid(scene.tint[0], scene.tint[1], scene.tint[2], 255);
            pixman_image_set_component_alpha(_tint.get(), 1);
        }
    }

    void draw(int frame) override {
        const int w = _scene.geometry.width, h = _scene.geometry.height;
        pixman_image_t* mask = _masks[_masks.size() == 1 ? 0 : frame].get();
        pixman_image_t* source = _sources[frame].get();
        if (_tinted) {
            pixman_image_composite32(PIXMAN_OP_SRC, source, _tint.get(), _scratch.get(), 0, 0, 0, 0, 0, 0, w,
                                     h);
            source = _scratch.get();
        }
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, _targets[frame].get(), 0, 0, 0, 0, _scene.x,
                                 _scene.y, w, h);
    }

private:
    Scene& _scene;
    bool _tinted = false;
    std::vector<Image> _sources, _targets, _masks;
    Plane _scratchPlane;
    Image _scratch, _tint;
};

bool anyOp(gfxBlendOp, Layout) {
    return true;
}

bool layerOnX888(gfxBlendOp op, Layout layout) {
    return op == gfxBlendOp::AlphaLayer && layout == Layout::Xrgb8888;
}

std::unique_ptr<Contender> makePixman(gfxBlendOp op, Scene& scene) {
    return std::make_unique<PixmanBlend>(op, scene);
}

} // namespace

std::vector<PeerMethod> pixmanMethods() {
    return {{"pixman", true, anyOp, makePixman, "sse2+"}};
}

std::vector<PeerProcess> pixmanProcesses() {
    return {{"pixman-mmx", "PIXMAN_DISABLE", "sse2 ssse3 avx2", [] {
                 return std::vector<PeerMethod>{{"pixman-mmx", true, layerOnX888, makePixman, "mmx"}};
             }}};
}

} // namespace bench
