// png2tga: the demo's pictures for the C host of tests/winabi, whose engine reads uncompressed TGA.
//   png2tga OUTDIR PICTURE.png...
// Writes OUTDIR/PICTURE.tga for each: a colour picture (red, green, blue, alpha) as a 32-bit TGA,
// a gray one (an alpha layer) as an 8-bit one, rows from the top, the bytes as they are.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: png2tga OUTDIR PICTURE.png...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        int width = 0, height = 0, channels = 0;
        if (!stbi_info(argv[i], &width, &height, &channels)) {
            std::fprintf(stderr, "png2tga: cannot read %s\n", argv[i]);
            return 1;
        }
        const int wanted = channels == 1 ? 1 : 4;
        unsigned char* pixels = stbi_load(argv[i], &width, &height, &channels, wanted);
        if (!pixels || width > 65535 || height > 65535) {
            std::fprintf(stderr, "png2tga: cannot read %s\n", argv[i]);
            return 1;
        }
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        name = std::string(argv[1]) + "/" + name.substr(0, name.rfind('.')) + ".tga";
        unsigned char header[18] = {};
        header[2] = wanted == 4 ? 2 : 3; // true colour, or gray
        header[12] = width & 0xFF, header[13] = width >> 8;
        header[14] = height & 0xFF, header[15] = height >> 8;
        header[16] = static_cast<unsigned char>(wanted * 8);
        header[17] = 0x20 | (wanted == 4 ? 8 : 0); // rows from the top; 8 alpha bits
        const size_t size = static_cast<size_t>(width) * height * wanted;
        // A TGA stores blue, green, red, alpha.
        for (size_t p = 0; wanted == 4 && p < size; p += 4) {
            const unsigned char red = pixels[p];
            pixels[p] = pixels[p + 2];
            pixels[p + 2] = red;
        }
        std::FILE* file = std::fopen(name.c_str(), "wb");
        const bool written = file && std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                             std::fwrite(pixels, 1, size, file) == size;
        if (!file || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "png2tga: cannot write %s\n", name.c_str());
            return 1;
        }
        stbi_image_free(pixels);
    }
    return 0;
}
