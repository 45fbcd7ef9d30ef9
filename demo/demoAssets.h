// The demo's pictures, made by the demo itself so that the run needs no files but its own.
// Everything is a pure function of fixed seeds: the same bytes on every run and machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// One picture to be written as a PNG: 4 channels (red, green, blue, alpha) for colour images,
// 1 channel (gray) for alpha layers. Rows top to bottom, packed.
struct AssetImage {
    std::string file; // file name inside the asset folder
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};

// The bitmaps of the scene. Loaded ones come from asset files; blank ones are made with create.
enum BitmapId { kTile, kOrb, kTitle, kSpark, kShip, kPanel, kStars, kBitmapCount };

struct BitmapEntry {
    BitmapId id;
    const char* name;      // the image file (loaded) or the name given to create (blank)
    const char* alphaName; // the alpha-layer file, or null
    int width;             // blank bitmaps only
    int height;
};

// Sizes the scene relies on.
constexpr int kTitleWidth = 11 * 24 + 24; // "GFXDD7 DEMO" at 4x, 12-pixel margins
constexpr int kTitleHeight = 7 * 4 + 20;
constexpr int kPanelWidth = 240, kPanelHeight = 150;

// In creation order.
const std::vector<BitmapEntry>& sceneBitmapList();

// Every asset file the loaded bitmaps refer to, colour images and alpha layers.
std::vector<AssetImage> makeAssets();

// Alpha layers are drawn as masks (white opaque, black clear); the plug-in's layer byte is a
// transparency subtracted from the constant alpha, so the host loads them complemented.
constexpr bool kAlphaLayersComplemented = true;

} // namespace demo
