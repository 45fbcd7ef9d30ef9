#include "engine/gfxPluginLoader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr const char* kEntryPointName = "CreateGfxSubsystem";

#if defined(_WIN32)
std::string lastError() {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   text, sizeof text, nullptr);
    return text;
}
void* openLibrary(const char* path) {
    return LoadLibraryA(path);
}
void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
std::string lastError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}
void* openLibrary(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
void* findSymbol(void* library, const char* name) {
    dlerror();
    return dlsym(library, name);
}
void closeLibrary(void* library) {
    dlclose(library);
}
#endif

} // namespace

gfxPluginLoader::~gfxPluginLoader() {
    close();
}

bool gfxPluginLoader::open(const char* path) {
    close();
    _error.clear();
    _path = path ? path : "";
    if (_path.empty()) {
        _error = "no plug-in path given";
        return false;
    }
    void* library = openLibrary(_path.c_str());
    if (!library) {
        _error = "cannot open plug-in " + _path + ": " + lastError();
        return false;
    }
    void* symbol = findSymbol(library, kEntryPointName);
    if (!symbol) {
        _error = "plug-in " + _path + " has no entry point " + kEntryPointName;
        closeLibrary(library);
        return false;
    }
    _library = library;
    // A function pointer round-trips through void* on every platform that has dlsym.
    _entryPoint = reinterpret_cast<CreateGfxSubsystemFn>(symbol);
    return true;
}

void gfxPluginLoader::close() {
    if (_library) closeLibrary(_library);
    _library = nullptr;
    _entryPoint = nullptr;
}

std::string gfxPluginLoader::libraryFileName(const char* name) {
#if defined(_WIN32)
    return std::string(name) + ".dll";
#elif defined(__APPLE__)
    return std::string(name) + ".dylib";
#else
    return std::string(name) + ".so";
#endif
}
