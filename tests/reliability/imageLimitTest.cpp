// A few bytes of file may declare an image of any size: the host refuses one larger than any
// surface before it decodes (and allocates) anything.
#include "gfxTestHost.h"
#include "engine/gfxHostLog.h"

#include "engine/gfxHostImage.h"

#include <fstream>

namespace {

class ImageLimit : public gfxTestHost {};

// An uncompressed 8-bit gray TGA header of the given size, with no pixel data after it.
std::string tgaHeader(uint16_t width, uint16_t height) {
    std::string t(18, '\0');
    t[2] = 3; // uncompressed gray
    t[12] = static_cast<char>(width & 0xff), t[13] = static_cast<char>(width >> 8);
    t[14] = static_cast<char>(height & 0xff), t[15] = static_cast<char>(height >> 8);
    t[16] = 8;
    return t;
}

TEST_F(ImageLimit, AHeaderDeclaringMoreThanTheLargestSurfaceIsRefusedBeforeDecoding) {
    const struct {
        uint16_t width, height;
        bool withPixels;
        const char* refusal; // in the log, null when the image loads
    } cases[] = {{8193, 8192, false, "is too large"},
                 {65535, 65535, false, "is too large"},
                 {64, 32, false, "ends before its pixels do"},
                 {64, 32, true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = tempPath("declared.tga");
        std::ofstream(path, std::ios::binary)
            << tgaHeader(c.width, c.height)
            << std::string(c.withPixels ? static_cast<size_t>(c.width) * c.height : 0, 'p');
        gfxHostLog::clearCapture();
        gfxHostImage image;
        EXPECT_EQ(image.loadImage(path.c_str()), c.refusal ? 0 : 1);
        if (c.refusal) {
            EXPECT_NE(plainLogText(1).find(c.refusal), std::string::npos) << plainLogText();
        }
    }
}

} // namespace
