// The plug-in reads the host's preferences by their layout, not through the reference host's
// accessors; both must name the same bytes. And the decimal text it writes is "%d"'s.
#include "renderer/gfxPreferencesView.h"
#include "engine/gfxHostFramework.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

TEST(PreferencesView, ReadsWhatTheHostsAccessorsGive) {
    gfxHostPreferences preferences("Graphics", "/some/where/settings.ini");
    const gfxPreferencesView view(&preferences);
    EXPECT_EQ(view.section(), preferences.sectionName());
    EXPECT_EQ(view.settingsPath(), preferences.settingsPath());
    EXPECT_EQ(view.settingsText(), preferences.settingsText());
    EXPECT_STREQ(view.section(), "Graphics");
    EXPECT_STREQ(view.settingsPath(), "/some/where/settings.ini");
}

TEST(PreferencesView, DecimalTextIsPrintfs) {
    for (const int32_t value : {0, 1, -1, 9, 10, 16, 24, 32, -32, 1000000007, INT_MAX, INT_MIN}) {
        char text[gfxPreferencesView::kDecimalSize];
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d", value);
        gfxFormatDecimal(value, text);
        EXPECT_STREQ(text, expected);
    }
}

} // namespace
