// The demo's screenshots at every desktop depth, compared to the pixel with the committed goldens.
// After an intended change of the picture: scripts/regen-golden, then look at the new PNGs.
#include "demoProcess.h"
#include "testFiles.h"

#include "engine/gfxHostImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// One line of cases.txt, its three fields separated by '|'; the last two are lists of words split
// on blanks.
struct GoldenCase {
    std::string name;
    std::string arguments;
    std::vector<std::string> screenshots;
};

std::vector<GoldenCase> readCases() {
    std::vector<GoldenCase> cases;
    std::ifstream in(std::string(GFX_SOURCE_DIR) + "/tests/golden/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // For "x|--a 1|p.png q.png", a is 1 and b is 7, so the arguments are the 5 characters from
        // index 2. A line with fewer than two bars is passed over.
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        cases.push_back(
            {line.substr(0, a), line.substr(a + 1, b - a - 1), demotest::words(line.substr(b + 1))});
    }
    return cases;
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// Runs the demo with the case's arguments into a fresh folder, then compares each listed
// screenshot with the golden of the same name under the case's folder.
TEST_P(GoldenTest, ScreenshotsMatchTheGoldens) {
    const GoldenCase& c = GetParam();
    demotest::TempDir out;
    ASSERT_FALSE(out.path().empty());
    std::vector<std::string> argv = {GFXDEMO_PATH};
    for (const std::string& w : demotest::words(c.arguments))
        argv.push_back(w);
    argv.push_back("--out");
    argv.push_back(out.path());
    const std::string log = out.path() + "/demo.log";
    // A timeout gives -1 and fails here too. The log lies in the temporary folder, so it is read
    // before out is destroyed.
    ASSERT_EQ(demotest::run(argv, log, 120), 0) << testsupport::fileText(log);

    // Without this, a case that lists no files would pass with nothing compared.
    ASSERT_FALSE(c.screenshots.empty());
    for (const std::string& file : c.screenshots) {
        SCOPED_TRACE(c.name + "/" + file);
        gfxHostImage expected, actual;
        ASSERT_NE(expected.loadImage(
                      (std::string(GFX_SOURCE_DIR) + "/tests/golden/" + c.name + "/" + file).c_str()),
                  0)
            << "missing golden; run scripts/regen-golden";
        ASSERT_NE(actual.loadImage((out.path() + "/" + file).c_str()), 0) << testsupport::fileText(log);
        // The loop below uses one index and one pixel size for both buffers, so a mismatch has to
        // end the test before it.
        ASSERT_EQ(actual._width, expected._width);
        ASSERT_EQ(actual._height, expected._height);
        ASSERT_EQ(actual.bytesPerPixel(), expected.bytesPerPixel());
        const size_t bpp = expected.bytesPerPixel();
        const size_t count = static_cast<size_t>(expected._width) * expected._height;
        // count is past the last pixel, so it stands for no difference found yet.
        size_t differing = 0, first = count;
        for (size_t i = 0; i < count; ++i) {
            if (std::memcmp(actual._data + i * bpp, expected._data + i * bpp, bpp) != 0) {
                if (first == count) first = i;
                ++differing;
            }
        }
        // Turns the index back into x and y: at width 800, index 1000 is (200, 1).
        EXPECT_EQ(differing, 0u) << "first difference at (" << first % expected._width << ", "
                                 << first / expected._width << ")";
    }
}

// The case name becomes part of the test's name, so it must be unique and made of characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Desktops, GoldenTest, ::testing::ValuesIn(readCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

} // namespace
