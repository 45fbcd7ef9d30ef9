#include "engine/gfxPluginLoader.h"

#include "engine/gfxSharedLibrary.h"

#include "host/qoLogger.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#endif

namespace {

constexpr const char* kEntryPointName = "CreateGfxSubsystem";

#if defined(_WIN32)
// An export names code when it lies in pages of the library itself that may be executed,
// whatever the export table says.
bool isFunction(void* library, void* symbol) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(symbol, &region, sizeof region) != sizeof region) return false;
    return region.AllocationBase == library && region.State == MEM_COMMIT &&
           (region.Protect &
            (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY));
}
// LoadLibrary opens files only.
std::string notAFile(const std::string&) {
    return {};
}
#else
struct Segments {
    const link_map* library;
    uintptr_t address;
    bool inCode;
};

int findInCode(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<Segments*>(data);
    if (info->dlpi_addr != search->library->l_addr || !info->dlpi_name || !search->library->l_name ||
        std::strcmp(info->dlpi_name, search->library->l_name) != 0)
        return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search->address >= start && search->address - start < segment.p_memsz) search->inCode = true;
    }
    return 1;
}

// An entry point names code when it lies in an executable segment of the library itself. The
// symbol table proves nothing: a symbol typed as a function may sit in data, be absolute (any
// address at all), or be an indirect function whose resolver answers a data address.
bool isFunction(void* library, void* symbol) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
    Segments search{map, reinterpret_cast<uintptr_t>(symbol), false};
    dl_iterate_phdr(findInCode, &search);
    return search.inCode;
}

// Why the file at path cannot be a library, or empty. Looked at before dlopen, which would wait
// for ever on a FIFO: opened without waiting and asked what it is. A name without a slash is
// searched for by dlopen along the library path, not at path itself.
std::string notAFile(const std::string& path) {
    if (path.find('/') == std::string::npos) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {}; // dlopen says why
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? std::string() : "it is not a regular file";
}
#endif

// What the plug-in's version query answers, kept to a short line of printable text; empty when it
// has none, or it is not code.
std::string readVersion(void* library) {
    void* symbol = gfxSharedLibrary::find(library, "gfxdd7VersionString");
    if (!symbol || !isFunction(library, symbol)) return "";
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
    const std::string notFile = notAFile(_path);
    if (!notFile.empty()) {
        _error = "cannot open plug-in " + _path + ": " + notFile;
        return false;
    }
    std::string reason;
    void* library = gfxSharedLibrary::open(_path.c_str(), reason);
    if (!library) {
        _error = "cannot open plug-in " + _path + ": " + reason;
        return false;
    }
    void* symbol = gfxSharedLibrary::find(library, kEntryPointName);
    if (!symbol) {
        _error = "plug-in " + _path + " has no entry point " + kEntryPointName;
        gfxSharedLibrary::close(library);
        return false;
    }
    // Calling data as code would crash the host with no word said.
    if (!isFunction(library, symbol)) {
        _error = "plug-in " + _path + ": its entry point " + kEntryPointName +
                 " is not a function (it does not lie in the library's code)";
        gfxSharedLibrary::close(library);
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
    if (_library) gfxSharedLibrary::close(_library);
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
