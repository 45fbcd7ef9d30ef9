// The channel layouts the display shows its 16-bit and 32-bit modes in, and the formats they make.
#include "system.h"

namespace softdd {

namespace {

// Indexed by the numeric value of Layout, so the entries must keep the order of that enum; the
// assertion below checks only their number. Masks run red, green, blue.
constexpr LayoutInfo kLayouts[] = {
    {"565", 16, {0xF800u, 0x07E0u, 0x001Fu}},
    {"555", 16, {0x7C00u, 0x03E0u, 0x001Fu}},
    {"bgr565", 16, {0x001Fu, 0x07E0u, 0xF800u}},
    {"444", 16, {0x0F00u, 0x00F0u, 0x000Fu}},
    {"8888", 32, {0xFF0000u, 0x00FF00u, 0x0000FFu}},
    {"bgr8888", 32, {0x0000FFu, 0x00FF00u, 0xFF0000u}},
    {"2101010", 32, {0x3FF00000u, 0x000FFC00u, 0x000003FFu}},
};
static_assert(sizeof kLayouts / sizeof kLayouts[0] == static_cast<size_t>(Layout::Count),
              "one entry per layout");

Format formatOf(const LayoutInfo& layout) {
    Format f;
    f.bpp = layout.bpp;
    for (int i = 0; i < 3; ++i)
        f.masks[i] = layout.masks[i];
    return f;
}

} // namespace

// An out-of-range value, Layout::Count included, yields the first entry, 565, so the reference is
// valid for every argument.
const LayoutInfo& layoutInfo(Layout layout) {
    return static_cast<size_t>(layout) < static_cast<size_t>(Layout::Count)
               ? kLayouts[static_cast<size_t>(layout)]
               : kLayouts[0];
}

// The match is exact and case-sensitive. An unknown name gives Layout::Count, which setLayout
// ignores.
Layout layoutNamed(const std::string& name) {
    for (size_t i = 0; i < static_cast<size_t>(Layout::Count); ++i)
        if (name == kLayouts[i].name) return static_cast<Layout>(i);
    return Layout::Count;
}

// The layout's own depth picks the slot: "555" replaces the 16-bit choice and leaves the 32-bit
// one alone.
void setLayout(Layout layout) {
    if (static_cast<size_t>(layout) >= static_cast<size_t>(Layout::Count)) return;
    (layoutInfo(layout).bpp == 16 ? sys().layout16 : sys().layout32) = layout;
}

Layout layoutAt(int bpp) {
    return bpp == 16 ? sys().layout16 : bpp == 32 ? sys().layout32 : Layout::Count;
}

// Depths without a selectable layout get Layout::Count from layoutAt and keep the masks a new
// Format starts with.
Format formatFor(int bpp) {
    const Layout layout = layoutAt(bpp);
    if (layout != Layout::Count) return formatOf(layoutInfo(layout));
    Format f; // 24 bits: packed, blue in byte 0
    f.bpp = bpp;
    return f;
}

// Accepts every layout in the table, not just the two currently selected. 24 bits has no table
// entry, hence its own test.
bool supportedFormat(const Format& format) {
    if (format.bpp == 24) return format == Format{24, {0xFF0000u, 0xFF00u, 0xFFu}};
    for (const LayoutInfo& layout : kLayouts)
        if (format == formatOf(layout)) return true;
    return false;
}

} // namespace softdd
