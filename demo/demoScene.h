// The scripted scene: one frame as a pure function of the frame number, drawn through the
// bitmap interface onto the back buffer (and, for the panel, onto a bitmap used as a target).
#pragma once

#include "demoAssets.h"

class gfxBitmap;
class gfxRenderer;

namespace demo {

struct SceneBitmaps {
    gfxBitmap* bitmap[kBitmapCount] = {};
};

// Draws frame `frame` between clearFrame and renderFrame. width and height are the back buffer's.
// Leaves every bitmap's target on the back buffer.
void drawScene(gfxRenderer& renderer, const SceneBitmaps& bitmaps, int frame, int width, int height);

// Red, green, blue of a hue on the colour wheel (0..1535), full saturation and value.
void hueToRgb(int hue, uint8_t rgb[3]);

} // namespace demo
