/*
 * Turns enum values into short printable names, each function looking its value up in its own
 * table through nameIn. An entry's position is its enum value, so a new enumerator needs its name
 * at the same place; the assertions check only the length.
 */
#include "testNames.h"

namespace {

// N is deduced from the table, so the bounds check follows its size.
template <class Enum, int N> const char* nameIn(const char* const (&names)[N], Enum value) {
    const int i = static_cast<int>(value);
    return i >= 0 && i < N ? names[i] : "?";
}

} // namespace

const char* opName(gfxBlendOp op) {
    static const char* const names[] = {"blitAlpha", "blitAlphaLayer", "blitTinted", "blitTintedAlphaLayer"};
    static_assert(sizeof names / sizeof *names == static_cast<int>(gfxBlendOp::Count),
                  "one name an operation");
    return nameIn(names, op);
}

const char* isaName(gfxInstructionSet isa) {
    static const char* const names[] = {"generic", "mmx", "sse2", "ssse3", "avx2", "avx512"};
    static_assert(sizeof names / sizeof *names == static_cast<int>(gfxInstructionSet::Count),
                  "one name a set");
    return nameIn(names, isa);
}

const char* layoutName(gfxPixelLayout layout) {
    static const char* const names[] = {"rgb16", "565", "555", "rgb24", "rgb32", "x888", "lanes32"};
    static_assert(sizeof names / sizeof *names == static_cast<int>(gfxPixelLayout::Count),
                  "one name a layout");
    return nameIn(names, layout);
}
