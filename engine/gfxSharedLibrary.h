// A shared library opened by path the system's way (dlopen, LoadLibrary): the one place the host's
// loaders (the plug-in loader, the demo's SDL2 loader) open, look into and close a library.
#pragma once

#include "../host/gfxExport.h"

#include <string>

class ENGINE_API gfxSharedLibrary {
public:
    // The library's handle, or null with `error` saying why in the system's words, trimmed of its
    // line ends and of a leading "<path>: " (the caller's message names the path already).
    static void* open(const char* path, std::string& error);
    // The address the library exports under `name`, or null. A function's address round-trips
    // through void* on every platform that has dlsym.
    static void* find(void* library, const char* name);
    static void close(void* library);
};
