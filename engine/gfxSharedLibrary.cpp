/*
 * Wraps the system's library loader behind three static calls. A handle from open goes to find for
 * each symbol and finally to close, after which addresses found through it must not be used.
 * Nothing is kept between calls.
 */
#include "engine/gfxSharedLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Must run straight after the failed call, because another system call may replace the pending
// error.
std::string systemReason() {
#if defined(_WIN32)
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   text, sizeof text, nullptr);
    std::string reason = text;
#else
    const char* text = dlerror();
    std::string reason = text != nullptr ? text : "";
#endif
    // The system's text may end its sentence with a line break.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason.empty() ? "unknown error" : reason;
}

} // namespace

void* gfxSharedLibrary::open(const char* path, std::string& error) {
#if defined(_WIN32)
    void* library = LoadLibraryA(path);
#else
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    if (library == nullptr) {
        error = systemReason();
        const std::string prefix = std::string(path) + ": ";
        // rfind from position 0 matches only at the start: "a.so: not found" becomes "not found".
        if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    }
    return library;
}

void* gfxSharedLibrary::find(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    dlerror();
    return dlsym(library, name);
#endif
}

void gfxSharedLibrary::close(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}
