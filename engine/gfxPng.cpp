#include "engine/gfxPng.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define GFX_GETPID _getpid
#else
#include <unistd.h>
#define GFX_GETPID getpid
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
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

struct Sink_s {
    std::FILE* file;
    bool failed;
};

void writeChunk(void* context, void* data, int size) {
    auto* sink = static_cast<Sink_s*>(context);
    if (!sink->failed &&
        std::fwrite(data, 1, static_cast<std::size_t>(size), sink->file) != std::size_t(size))
        sink->failed = true;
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

    const std::string temporary = std::string(path) + ".tmp" + std::to_string(GFX_GETPID());
    Sink_s sink{std::fopen(temporary.c_str(), "wb"), false};
    if (!sink.file) return fail(error, "cannot create " + temporary + ": " + std::strerror(errno));
    const bool encoded =
        stbi_write_png_to_func(writeChunk, &sink, width, height, channels, pixels, stride) != 0;
    const bool closed = std::fclose(sink.file) == 0;
    if (!encoded || sink.failed || !closed) {
        std::remove(temporary.c_str());
        return fail(error, std::string("cannot write ") + path);
    }
#if defined(_WIN32)
    // rename() there refuses an existing target; MoveFileEx replaces it in one step.
    if (!MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        const std::string reason = "error " + std::to_string(GetLastError());
#else
    if (std::rename(temporary.c_str(), path) != 0) {
        const std::string reason = std::strerror(errno);
#endif
        std::remove(temporary.c_str());
        return fail(error, std::string("cannot rename onto ") + path + ": " + reason);
    }
    return true;
}
