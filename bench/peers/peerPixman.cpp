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
    PixmanBlend(gfxBlendOp op, Scene& scene) : scene_(scene) {
        const pixman_format_code_t format = pixmanFormat(scene.layout);
        const bool layered = gfxIsLayered(op);
        tinted_ = gfxIsTinted(op);
        for (int f = 0; f < scene.frames; ++f) {
            sources_.push_back(wrap(format, scene.sources[f]));
            targets_.push_back(wrap(format, scene.targets[f]));
            if (layered) masks_.push_back(wrap(PIXMAN_a8, scene.effectiveAlpha(f)));
        }
        if (!layered) masks_.push_back(solid(0, 0, 0, scene.alpha));
        if (tinted_) {
            scratchPlane_.allocate(scene.geometry.width, scene.geometry.height, scene.info.bytesPerPixel);
            scratch_ = wrap(format, scratchPlane_);
            tint_ = solid(scene.tint[0], scene.tint[1], scene.tint[2], 255);
            pixman_image_set_component_alpha(tint_.get(), 1);
        }
    }

    void draw(int frame) override {
        const int w = scene_.geometry.width, h = scene_.geometry.height;
        pixman_image_t* mask = masks_[masks_.size() == 1 ? 0 : frame].get();
        pixman_image_t* source = sources_[frame].get();
        if (tinted_) {
            pixman_image_composite32(PIXMAN_OP_SRC, source, tint_.get(), scratch_.get(), 0, 0, 0, 0, 0, 0, w,
                                     h);
            source = scratch_.get();
        }
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, targets_[frame].get(), 0, 0, 0, 0, scene_.x,
                                 scene_.y, w, h);
    }

private:
    Scene& scene_;
    bool tinted_ = false;
    std::vector<Image> sources_, targets_, masks_;
    Plane scratchPlane_;
    Image scratch_, tint_;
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
