#include "engine/gfxPng.h"

#include "files/gfxFile.h"

#include <csetjmp>
#include <cstddef>
#include <cstdlib>

namespace {

// The encoder's memory. stb's encoder does not check all of its allocations (it asserts them, and
// asserts are compiled out), so a refused request may never return to it: the allocator jumps
// back to the start of the encoding instead, which then frees every block the encoder held. The
// blocks are chained through a header in front of each, so that they can all be found.
union BlockHeader_u {
    struct {
        BlockHeader_u* previous;
        BlockHeader_u* next;
    } links;
    std::max_align_t alignment;
};

struct Encoding_s {
    BlockHeader_u* blocks = nullptr;
    std::jmp_buf refused;
};

thread_local Encoding_s* t_encoding = nullptr;

void chain(Encoding_s& encoding, BlockHeader_u* block) {
    block->links.previous = nullptr;
    block->links.next = encoding.blocks;
    if (encoding.blocks) encoding.blocks->links.previous = block;
    encoding.blocks = block;
}

void unchain(Encoding_s& encoding, BlockHeader_u* block) {
    if (block->links.previous)
        block->links.previous->links.next = block->links.next;
    else
        encoding.blocks = block->links.next;
    if (block->links.next) block->links.next->links.previous = block->links.previous;
}

BlockHeader_u* headerOf(void* p) {
    return static_cast<BlockHeader_u*>(p) - 1;
}

[[noreturn]] void refuse(Encoding_s& encoding) {
    std::longjmp(encoding.refused, 1);
}

void* encoderRealloc(void* p, size_t size) {
    Encoding_s& encoding = *t_encoding;
    if (size > SIZE_MAX - sizeof(BlockHeader_u)) refuse(encoding);
    BlockHeader_u* old = p ? headerOf(p) : nullptr;
    if (old) unchain(encoding, old);
    auto* block = static_cast<BlockHeader_u*>(std::realloc(old, sizeof(BlockHeader_u) + size));
    if (!block) {
        if (old) chain(encoding, old); // still the encoder's, freed with the rest
        refuse(encoding);
    }
    chain(encoding, block);
    return block + 1;
}

void* encoderAlloc(size_t size) {
    return encoderRealloc(nullptr, size);
}

void encoderFree(void* p) {
    if (!p) return;
    unchain(*t_encoding, headerOf(p));
    std::free(headerOf(p));
}

void releaseAll(Encoding_s& encoding) {
    while (BlockHeader_u* block = encoding.blocks) {
        encoding.blocks = block->links.next;
        std::free(block);
    }
}

} // namespace

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STBIW_MALLOC(size) encoderAlloc(size)
#define STBIW_REALLOC(p, size) encoderRealloc(p, size)
#define STBIW_FREE(p) encoderFree(p)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Kept out of line, so that none of the encoder's locals share the frame that setjmp marks.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
unsigned char*
encodeFrom(const uint8_t* pixels, int stride, int width, int height, int channels, int* length) {
    return stbi_write_png_to_mem(pixels, stride, width, height, channels, length);
}

// The encoded file in `png` (a block of `encoding`), or false when memory was refused; nothing
// with a destructor lives in this frame, which the refusal jumps back into.
bool encode(Encoding_s& encoding, const uint8_t* pixels, int stride, int width, int height, int channels,
            unsigned char*& png, int& length) {
    t_encoding = &encoding;
    if (setjmp(encoding.refused) != 0) {
        t_encoding = nullptr;
        releaseAll(encoding);
        return false;
    }
    png = encodeFrom(pixels, stride, width, height, channels, &length);
    t_encoding = nullptr;
    return png != nullptr;
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

bool gfxWritePng(const char* path, int width, int height, int channels, const uint8_t* pixels, int stride,
                 std::string* error) {
    if (!path || !*path) return fail(error, "no path");
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4 ||
        int64_t(stride) < int64_t(width) * channels)
        return fail(error, std::string("bad image for ") + path);

    Encoding_s encoding;
    unsigned char* png = nullptr;
    int length = 0;
    if (!encode(encoding, pixels, stride, width, height, channels, png, length))
        return fail(error, std::string("no memory to encode ") + path);
    const gfxFile::Status status = gfxFile::replace(path, png, size_t(length), error);
    releaseAll(encoding);
    return status == gfxFile::Status::Written;
}
