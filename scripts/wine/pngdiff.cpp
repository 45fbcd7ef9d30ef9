// pngdiff: compares one rectangle of two images channel by channel.
//   pngdiff EXPECTED ACTUAL TOLERANCE [X Y W H]
// The rectangle (default: the whole of EXPECTED) is taken at the same place in both images. Every
// red, green and blue value may differ by at most TOLERANCE. Prints the number of pixels outside
// the tolerance, the largest difference and the first pixel outside; exit 0 when none is, 1 when
// some are, 2 when an image cannot be read or the rectangle does not fit.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 8) {
        std::fprintf(stderr, "usage: pngdiff EXPECTED ACTUAL TOLERANCE [X Y W H]\n");
        return 2;
    }
    int ew = 0, eh = 0, aw = 0, ah = 0, channels = 0;
    unsigned char* expected = stbi_load(argv[1], &ew, &eh, &channels, 3);
    unsigned char* actual = stbi_load(argv[2], &aw, &ah, &channels, 3);
    if (!expected || !actual) {
        std::fprintf(stderr, "pngdiff: cannot read %s\n", !expected ? argv[1] : argv[2]);
        return 2;
    }
    const int tolerance = std::atoi(argv[3]);
    int x = 0, y = 0, w = ew, h = eh;
    if (argc == 8) {
        x = std::atoi(argv[4]);
        y = std::atoi(argv[5]);
        w = std::atoi(argv[6]);
        h = std::atoi(argv[7]);
    }
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > ew || y + h > eh || x + w > aw || y + h > ah) {
        std::fprintf(stderr, "pngdiff: rectangle %d,%d %dx%d outside %dx%d or %dx%d\n", x, y, w, h, ew, eh,
                     aw, ah);
        return 2;
    }
    long outside = 0;
    int largest = 0, firstX = -1, firstY = -1;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            const unsigned char* e = expected + (static_cast<size_t>(row) * ew + column) * 3;
            const unsigned char* a = actual + (static_cast<size_t>(row) * aw + column) * 3;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(e[c]) - int(a[c]));
                if (d > worst) worst = d;
            }
            if (worst > largest) largest = worst;
            if (worst > tolerance && outside++ == 0) {
                firstX = column;
                firstY = row;
            }
        }
    std::printf("%ld of %ld pixels beyond %d, largest difference %d", outside, static_cast<long>(w) * h,
                tolerance, largest);
    if (outside) std::printf(", first at %d,%d", firstX, firstY);
    std::printf("\n");
    stbi_image_free(expected);
    stbi_image_free(actual);
    return outside ? 1 : 0;
}
