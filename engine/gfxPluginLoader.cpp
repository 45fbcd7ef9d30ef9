#include "engine/gfxPluginLoader.h"

#include "host/qoLogger.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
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
// An export names code when it lies in pages that may be executed.
bool isFunction(void* symbol) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(symbol, &region, sizeof region) != sizeof region) return false;
    return region.Protect &
           (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY);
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
// The symbol table says what a symbol is; a symbol the loader cannot describe is given the
// benefit of the doubt.
bool isFunction(void* symbol) {
    Dl_info info;
    void* entry = nullptr;
    if (!dladdr1(symbol, &info, &entry, RTLD_DL_SYMENT) || !entry) return true;
    // The same field in 32-bit tables.
    const unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC;
}
#endif

// What the plug-in's version query answers, kept to a short line of printable text; empty when it
// has none, or it is not code.
std::string readVersion(void* library) {
    void* symbol = findSymbol(library, "gfxdd7VersionString");
    if (!symbol || !isFunction(symbol)) return "";
    const char* text = reinterpret_cast<const char* (*)()>(symbol)();
    std::string version;
    for (std::size_t i = 0; text && text[i] != '\0' && i < 64; ++i)
        version += (text[i] >= 0x20 && text[i] < 0x7f) ? text[i] : '?';
    return version;
}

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
        // The system's reason may begin with the path again, which the message already names.
        std::string reason = lastError();
        if (reason.rfind(_path + ": ", 0) == 0) reason.erase(0, _path.size() + 2);
        _error = "cannot open plug-in " + _path + ": " + reason;
        return false;
    }
    void* symbol = findSymbol(library, kEntryPointName);
    if (!symbol) {
        _error = "plug-in " + _path + " has no entry point " + kEntryPointName;
        closeLibrary(library);
        return false;
    }
    // Calling data as code would crash the host with no word said.
    if (!isFunction(symbol)) {
        _error = "plug-in " + _path + ": its entry point " + kEntryPointName + " is not a function";
        closeLibrary(library);
        return false;
    }
    _library = library;
    // A function pointer round-trips through void* on every platform that has dlsym.
    _entryPoint = reinterpret_cast<CreateGfxSubsystemFn>(symbol);
    _version = readVersion(library);
    if (_version.empty()) {
        qoLogger::log(0, "plug-in %s loaded; it does not say its version\n", _path.c_str());
    } else {
        qoLogger::log(0, "plug-in %s loaded, version ^C00FF00%s^c\n", _path.c_str(), _version.c_str());
    }
    return true;
}

void gfxPluginLoader::close() {
    if (_library) closeLibrary(_library);
    _library = nullptr;
    _entryPoint = nullptr;
    _version.clear();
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
