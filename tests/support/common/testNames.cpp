#include "testNames.h"

const char* opName(gfxBlendOp op) {
    switch (op) {
    case gfxBlendOp::Alpha:
        return "blitAlpha";
    case gfxBlendOp::AlphaLayer:
        return "blitAlphaLayer";
    case gfxBlendOp::Tinted:
        return "blitTinted";
    case gfxBlendOp::TintedAlphaLayer:
        return "blitTintedAlphaLayer";
    default:
        return "?";
    }
}
