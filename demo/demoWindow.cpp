#include "demoWindow.h"

#if defined(GFXDEMO_HAVE_SDL2)
// SDL2's headers give the types, constants and function types only: every call goes through the
// table below, filled from the library when the live view is first opened.
#include <SDL.h>

#include "engine/gfxSharedLibrary.h"

#include <cstdlib>
#endif

namespace demo {

#if defined(GFXDEMO_HAVE_SDL2)

// Every SDL function the live view calls; the table's slots and the names looked up both come
// from this one list.
#define GFXDEMO_SDL_FUNCTIONS(X)                                                                             \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_GetError)                                                                                          \
    X(SDL_GetCurrentVideoDriver)                                                                             \
    X(SDL_SetHint)                                                                                           \
    X(SDL_CreateWindow)                                                                                      \
    X(SDL_DestroyWindow)                                                                                     \
    X(SDL_CreateRenderer)                                                                                    \
    X(SDL_DestroyRenderer)                                                                                   \
    X(SDL_RenderSetLogicalSize)                                                                              \
    X(SDL_SetRenderDrawColor)                                                                                \
    X(SDL_RenderClear)                                                                                       \
    X(SDL_RenderCopy)                                                                                        \
    X(SDL_RenderPresent)                                                                                     \
    X(SDL_CreateTexture)                                                                                     \
    X(SDL_UpdateTexture)                                                                                     \
    X(SDL_DestroyTexture)                                                                                    \
    X(SDL_PollEvent)

struct SdlFunctions {
#define GFXDEMO_SDL_SLOT(name) decltype(&::name) name = nullptr;
    GFXDEMO_SDL_FUNCTIONS(GFXDEMO_SDL_SLOT)
#undef GFXDEMO_SDL_SLOT
};

namespace {

#if defined(_WIN32)
constexpr const char* kSdlLibrary = "SDL2.dll";
#else
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
#endif

// Fills `functions` from the library; false with the names of the functions it lacks.
bool resolveFunctions(void* library, SdlFunctions& functions, std::string& missing) {
    // A function pointer round-trips through void* on every platform that has dlsym.
#define GFXDEMO_SDL_RESOLVE(name)                                                                            \
    functions.name = reinterpret_cast<decltype(functions.name)>(gfxSharedLibrary::find(library, #name));     \
    if (functions.name == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(#name);
    GFXDEMO_SDL_FUNCTIONS(GFXDEMO_SDL_RESOLVE)
#undef GFXDEMO_SDL_RESOLVE
    return missing.empty();
}

// SDL2's functions, loaded on the first call that succeeds and kept for the rest of the process:
// SDL and the display libraries under it leave thread-local state and handlers behind whose code
// must stay mapped. GFXDEMO_SDL2_LIBRARY names another file to open instead (a test points it at
// one that is not there). Null with the reason when the library or one of its functions is missing.
const SdlFunctions* loadSdl(std::string& error) {
    static SdlFunctions functions;
    static bool loaded = false;
    if (loaded) return &functions;
    const char* chosen = std::getenv("GFXDEMO_SDL2_LIBRARY");
    const std::string file = chosen != nullptr && *chosen != '\0' ? chosen : kSdlLibrary;
    std::string reason;
    void* library = gfxSharedLibrary::open(file.c_str(), reason);
    if (library == nullptr) {
        error = "the live view needs SDL2 (" + file + "): " + reason;
        return nullptr;
    }
    std::string missing;
    if (!resolveFunctions(library, functions, missing)) {
        error = "the live view needs SDL2 (" + file + "): it lacks " + missing;
        functions = SdlFunctions();
        gfxSharedLibrary::close(library);
        return nullptr;
    }
    loaded = true;
    return &functions;
}

} // namespace

LiveWindow::~LiveWindow() {
    close();
}

bool LiveWindow::open(int width, int height, std::string& error) {
    close();
    _sdl = loadSdl(error);
    if (_sdl == nullptr) return false;
    // Without a display SDL would try the drivers that show nothing, whose libraries print warnings
    // of their own on the way (XDG_RUNTIME_DIR and the like): unless a driver is asked for by name,
    // no display means no attempt.
    const bool driverAsked = std::getenv("SDL_VIDEODRIVER") != nullptr;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!driverAsked && (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        error = "no display to show the live view on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (_sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + _sdl->SDL_GetError();
        return false;
    }
    _videoStarted = true;
    // Without a display SDL falls back to drivers that show nothing; only take them when asked to.
    const char* driver = _sdl->SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !driverAsked) {
        error = "no display to show the live view on (SDL found only its '" + name +
                "' video driver; is DISPLAY set?)";
        close();
        return false;
    }
    _window = _sdl->SDL_CreateWindow("gfxdd7 demo - F full screen, D outside display change, Esc quit",
                                     SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_RESIZABLE);
    if (_window != nullptr) _renderer = _sdl->SDL_CreateRenderer(_window, -1, 0);
    if (_renderer == nullptr) {
        error = std::string("cannot open a window: ") + _sdl->SDL_GetError();
        close();
        return false;
    }
    _sdl->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    return true;
}

void LiveWindow::show(const std::vector<uint8_t>& rgb, int width, int height) {
    if (_renderer == nullptr || width <= 0 || height <= 0 ||
        rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return;
    if (_texture == nullptr || width != _textureWidth || height != _textureHeight) {
        if (_texture != nullptr) _sdl->SDL_DestroyTexture(_texture);
        _texture = _sdl->SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                           width, height);
        if (_texture == nullptr) return;
        _textureWidth = width;
        _textureHeight = height;
        // Letterboxed scaling that keeps the screen's aspect ratio whatever the window's size.
        _sdl->SDL_RenderSetLogicalSize(_renderer, width, height);
    }
    _sdl->SDL_UpdateTexture(_texture, nullptr, rgb.data(), width * 3);
    _sdl->SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    _sdl->SDL_RenderClear(_renderer);
    _sdl->SDL_RenderCopy(_renderer, _texture, nullptr, nullptr);
    _sdl->SDL_RenderPresent(_renderer);
}

std::vector<Command> LiveWindow::poll() {
    std::vector<Command> commands;
    if (_window == nullptr) return commands;
    SDL_Event event;
    while (_sdl->SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            commands.push_back(Command::Quit);
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            switch (event.key.keysym.sym) {
            case SDLK_f:
                commands.push_back(Command::ToggleFullscreen);
                break;
            case SDLK_d:
                commands.push_back(Command::OutsideDisplayChange);
                break;
            case SDLK_ESCAPE:
                commands.push_back(Command::Quit);
                break;
            default:
                break;
            }
        }
    }
    return commands;
}

void LiveWindow::close() {
    if (_sdl == nullptr) return;
    if (_texture != nullptr) _sdl->SDL_DestroyTexture(_texture);
    if (_renderer != nullptr) _sdl->SDL_DestroyRenderer(_renderer);
    if (_window != nullptr) _sdl->SDL_DestroyWindow(_window);
    if (_videoStarted) _sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    _videoStarted = false;
    _texture = nullptr;
    _renderer = nullptr;
    _window = nullptr;
}

#else

LiveWindow::~LiveWindow() = default;

bool LiveWindow::open(int, int, std::string& error) {
    error = "this build has no live view (SDL2 was not found when it was configured)";
    return false;
}

void LiveWindow::show(const std::vector<uint8_t>&, int, int) {}
std::vector<Command> LiveWindow::poll() {
    return {};
}
void LiveWindow::close() {}

#endif

} // namespace demo
