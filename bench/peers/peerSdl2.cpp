// SDL2's software blits on the scene's own memory: surfaces wrap the scene's buffers, no copies.
//
//   blitAlpha             source in the target's format, blend mode BLEND, SDL_SetSurfaceAlphaMod
//   blitAlphaLayer        a 32-bit ARGB source holding the effective alpha, blend mode BLEND
//   blitTinted            as blitAlpha, plus SDL_SetSurfaceColorMod with the tint
//   blitTintedAlphaLayer  as blitAlphaLayer, plus SDL_SetSurfaceColorMod
//
// SDL mixes s * a + d * (255 - a) with its own roundings and, on 16-bit targets, with fewer
// alpha bits; the layer operations read a 4-byte source whatever the target's depth, because
// per-pixel alpha is only carried by such a source, and the effective alpha is made beforehand.
#include "peers.h"

#include <SDL.h>

namespace bench {

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

Surface wrap(const Plane& plane, const LayoutInfo& info) {
    return Surface(SDL_CreateRGBSurfaceFrom(plane.buffer.data(), plane.width, plane.height,
                                            8 * info.bytesPerPixel, plane.pitch, info.format.mask[0],
                                            info.format.mask[1], info.format.mask[2], 0));
}

Surface wrapArgb(const Plane& plane) {
    return Surface(SDL_CreateRGBSurfaceFrom(plane.buffer.data(), plane.width, plane.height, 32, plane.pitch,
                                            0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
}

class SdlBlend : public Contender {
public:
    SdlBlend(gfxBlendOp op, Scene& scene) : _scene(scene) {
        const bool layered = gfxIsLayered(op), tinted = gfxIsTinted(op);
        for (int f = 0; f < scene.frames; ++f) {
            Surface source = layered ? wrapArgb(scene.argbSource(f)) : wrap(scene.sources[f], scene.info);
            SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_BLEND);
            if (!layered) SDL_SetSurfaceAlphaMod(source.get(), scene.alpha);
            if (tinted) SDL_SetSurfaceColorMod(source.get(), scene.tint[0], scene.tint[1], scene.tint[2]);
            _sources.push_back(std::move(source));
            _targets.push_back(wrap(scene.targets[f], scene.info));
        }
    }

    void draw(int frame) override {
        SDL_Rect from = {0, 0, _scene.geometry.width, _scene.geometry.height};
        SDL_Rect to = {_scene.x, _scene.y, _scene.geometry.width, _scene.geometry.height};
        SDL_BlitSurface(_sources[frame].get(), &from, _targets[frame].get(), &to);
    }

private:
    Scene& _scene;
    std::vector<Surface> _sources, _targets;
};

bool anyOp(gfxBlendOp, Layout) {
    return true;
}

std::unique_ptr<Contender> makeSdl(gfxBlendOp op, Scene& scene) {
    return std::make_unique<SdlBlend>(op, scene);
}

} // namespace

std::vector<PeerMethod> sdl2Methods() {
    // Before 2.30 SDL's widest blits with per-pixel alpha are its MMX ones, one pixel per pass in
    // 64-bit lanes; later versions add SSE4.1 and AVX2 ones.
    SDL_version version;
    SDL_GetVersion(&version);
    const bool wide = SDL_VERSIONNUM(version.major, version.minor, version.patch) >= SDL_VERSIONNUM(2, 30, 0);
    return {{"sdl2", true, anyOp, makeSdl, wide ? "sse4.1+" : "mmx"}};
}

} // namespace bench
