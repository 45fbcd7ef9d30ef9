#include "demoWindow.h"

#if defined(GFXDEMO_HAVE_SDL2)
#include <SDL.h>

#include <cstdlib>
#endif

namespace demo {

#if defined(GFXDEMO_HAVE_SDL2)

LiveWindow::~LiveWindow() {
    close();
}

bool LiveWindow::open(int width, int height, std::string& error) {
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    _videoStarted = true;
    // Without a display SDL falls back to drivers that show nothing; only take them when asked to.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !driverAsked) {
        error = "no display to show the live view on (SDL found only its '" + name +
                "' video driver; is DISPLAY set?)";
        close();
        return false;
    }
    _window =
        SDL_CreateWindow("gfxdd7 demo - F full screen, D outside display change, Esc quit",
                         SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
    if (_window != nullptr) _renderer = SDL_CreateRenderer(_window, -1, 0);
    if (_renderer == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    return true;
}

void LiveWindow::show(const std::vector<uint8_t>& rgb, int width, int height) {
    if (_renderer == nullptr || width <= 0 || height <= 0 ||
        rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return;
    if (_texture == nullptr || width != _textureWidth || height != _textureHeight) {
        if (_texture != nullptr) SDL_DestroyTexture(_texture);
        _texture =
            SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (_texture == nullptr) return;
        _textureWidth = width;
        _textureHeight = height;
        // Letterboxed scaling that keeps the screen's aspect ratio whatever the window's size.
        SDL_RenderSetLogicalSize(_renderer, width, height);
    }
    SDL_UpdateTexture(_texture, nullptr, rgb.data(), width * 3);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    SDL_RenderCopy(_renderer, _texture, nullptr, nullptr);
    SDL_RenderPresent(_renderer);
}

std::vector<Command> LiveWindow::poll() {
    std::vector<Command> commands;
    if (_window == nullptr) return commands;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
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
    if (_texture != nullptr) SDL_DestroyTexture(_texture);
    if (_renderer != nullptr) SDL_DestroyRenderer(_renderer);
    if (_window != nullptr) SDL_DestroyWindow(_window);
    if (_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
