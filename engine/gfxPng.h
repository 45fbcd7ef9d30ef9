// PNG files written by the host: screenshots and generated assets.
#pragma once

#include "../host/gfxExport.h"

#include <cstdint>
#include <string>

// Writes width x height pixels of `channels` bytes each (1 gray, 2 gray and alpha, 3 red green
// blue, 4 with alpha), rows `stride` bytes apart, as a PNG at `path`, through the host's file
// writer (files/gfxFile.h): the file appears whole or not at all, and a link at
// `path` is replaced, never written through. On failure (refused memory included) returns false,
// sets `error` when given, and leaves whatever was at `path` untouched.
ENGINE_API bool gfxWritePng(const char* path, int width, int height, int channels, const uint8_t* pixels,
                            int stride, std::string* error = nullptr);
