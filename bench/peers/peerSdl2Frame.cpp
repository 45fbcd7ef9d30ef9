// The whole-frame scene through SDL2's software renderer, as a game on SDL2 would draw it: a
// renderer on a back surface of the drawing area's format and size, a texture per piece of art,
// SDL_RenderClear, SDL_RenderCopy with blend and modulation modes, and as the present
// SDL_RenderPresent (nothing to do on a surface) and one memcpy of the back surface's rows to a
// screen surface of the same format: what the stand-in's present costs the plug-in, one copy of the
// frame into the desktop. (SDL_BlitSurface would make that copy at about half memcpy's speed, a
// cost of SDL's, but not one a game's present on SDL would pay.)
//
// Each texture takes the format that gives SDL its quickest blit for its use:
//   tiles                 the target's format, no blending: a row copy
//   layered sprites       ARGB8888 holding the effective alpha as its alpha channel, made from the
//                         layer beforehand (one texture per constant alpha the scene uses), BLEND
//   sparks, title         the target's format with colour and alpha modulation, BLEND
//   tinted layered sprite ARGB8888 with the effective alpha of alpha 255, colour modulation, BLEND
// SDL's rounding differs from the plug-in's; the frames are alike, not the same to the bit.
#include "peers.h"

#include <SDL.h>

#include <cstring>

namespace bench {

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererFree {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureFree {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;
using Renderer = std::unique_ptr<SDL_Renderer, RendererFree>;
using Texture = std::unique_ptr<SDL_Texture, TextureFree>;

// The art's pixels as 32-bit ARGB words, with alpha max(alpha - layer, 0) where there is a layer.
std::vector<uint32_t> argbOf(const FrameArt& art, uint8_t alpha) {
    std::vector<uint32_t> words(static_cast<size_t>(art.size) * art.size);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* p = &art.rgba[i * 4];
        uint32_t a = p[3];
        if (!art.layer.empty()) a = alpha >= art.layer[i] ? alpha - art.layer[i] : 0;
        words[i] = a << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    return words;
}

class SdlFrame : public FrameTarget {
public:
    SdlFrame(int width, int height, int bits) {
        const Uint32 format = bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
        _back.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, bits, format));
        _screen.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, bits, format));
        if (!_back || !_screen) return;
        _renderer.reset(SDL_CreateSoftwareRenderer(_back.get()));
        if (!_renderer) return;
        SDL_SetSurfaceBlendMode(_back.get(), SDL_BLENDMODE_NONE);
        _textures[static_cast<int>(Art::Tile)] = make(Art::Tile, format, 255, SDL_BLENDMODE_NONE);
        _textures[static_cast<int>(Art::Spark)] = make(Art::Spark, format, 255, SDL_BLENDMODE_BLEND);
        _textures[static_cast<int>(Art::Title)] = make(Art::Title, format, 255, SDL_BLENDMODE_BLEND);
        _sprite = make(Art::Sprite, SDL_PIXELFORMAT_ARGB8888, kSpriteAlpha, SDL_BLENDMODE_BLEND);
        _tintedSprite = make(Art::Sprite, SDL_PIXELFORMAT_ARGB8888, kTintedSpriteAlpha, SDL_BLENDMODE_BLEND);
    }

    bool ready() const override {
        return _renderer && _sprite && _tintedSprite && _textures[static_cast<int>(Art::Tile)] &&
               _textures[static_cast<int>(Art::Spark)] && _textures[static_cast<int>(Art::Title)];
    }

    void clear() override {
        SDL_SetRenderDrawColor(_renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(_renderer.get());
    }
    void blit(Art art, int x, int y, int w, int h) override {
        copy(_textures[static_cast<int>(art)].get(), x, y, w, h);
    }
    void blitAlpha(Art art, int x, int y, int w, int h, uint8_t alpha) override {
        SDL_Texture* t = _textures[static_cast<int>(art)].get();
        SDL_SetTextureAlphaMod(t, alpha);
        copy(t, x, y, w, h);
    }
    void blitAlphaLayer(Art, int x, int y, int w, int h, uint8_t) override {
        copy(_sprite.get(), x, y, w, h);
    }
    void blitTinted(Art art, int x, int y, int w, int h, const uint8_t tint[3], uint8_t alpha) override {
        SDL_Texture* t = _textures[static_cast<int>(art)].get();
        SDL_SetTextureColorMod(t, tint[0], tint[1], tint[2]);
        SDL_SetTextureAlphaMod(t, alpha);
        copy(t, x, y, w, h);
    }
    void blitTintedAlphaLayer(Art, int x, int y, int w, int h, const uint8_t tint[3], uint8_t) override {
        SDL_SetTextureColorMod(_tintedSprite.get(), tint[0], tint[1], tint[2]);
        copy(_tintedSprite.get(), x, y, w, h);
    }
    void finish() override { SDL_RenderFlush(_renderer.get()); }
    void present() override {
        SDL_RenderPresent(_renderer.get());
        const size_t rowBytes = static_cast<size_t>(_back->w) * _back->format->BytesPerPixel;
        for (int y = 0; y < _back->h; ++y)
            std::memcpy(static_cast<uint8_t*>(_screen->pixels) + static_cast<size_t>(y) * _screen->pitch,
                        static_cast<const uint8_t*>(_back->pixels) + static_cast<size_t>(y) * _back->pitch,
                        rowBytes);
    }

private:
    Texture make(Art art, Uint32 format, uint8_t alpha, SDL_BlendMode mode) {
        const FrameArt& a = frameArt(art);
        Texture texture(SDL_CreateTexture(_renderer.get(), format, SDL_TEXTUREACCESS_STATIC, a.size, a.size));
        if (!texture) return texture;
        const std::vector<uint32_t> argb = argbOf(a, alpha);
        // Converted into the texture's format by SDL itself.
        Surface source(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb.data()), a.size, a.size,
                                                          32, a.size * 4, SDL_PIXELFORMAT_ARGB8888));
        Surface converted(source ? SDL_ConvertSurfaceFormat(source.get(), format, 0) : nullptr);
        if (!converted || SDL_UpdateTexture(texture.get(), nullptr, converted->pixels, converted->pitch) != 0)
            return Texture();
        SDL_SetTextureBlendMode(texture.get(), mode);
        return texture;
    }
    void copy(SDL_Texture* t, int x, int y, int w, int h) {
        const SDL_Rect from = {0, 0, w, h}, to = {x, y, w, h};
        SDL_RenderCopy(_renderer.get(), t, &from, &to);
    }

    Surface _back, _screen;
    Renderer _renderer;
    Texture _textures[static_cast<int>(Art::Count)];
    Texture _sprite, _tintedSprite;
};

} // namespace

std::unique_ptr<FrameTarget> makeSdl2Frame(int width, int height, int bits) {
    return std::make_unique<SdlFrame>(width, height, bits);
}

} // namespace bench
