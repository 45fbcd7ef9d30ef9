// The live view: an SDL2 window that shows the stand-in's visible screen, scaled to fit, and turns
// key presses into the demo's commands. SDL2 is loaded when the view is opened, not linked, so the
// demo starts (headless, --help, --version) where SDL2 is not installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace demo {

struct SdlFunctions;

enum class Command { ToggleFullscreen, OutsideDisplayChange, Quit };

class LiveWindow {
public:
    LiveWindow() = default;
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    // False with a reason when no window can be opened (SDL2 missing or lacking a function it needs,
    // no display, no video driver).
    bool open(int width, int height, std::string& error);
    // Shows a picture of width x height pixels, 3 bytes (red, green, blue) each, rows packed.
    void show(const std::vector<uint8_t>& rgb, int width, int height);
    // The commands the user gave since the last call, in order.
    std::vector<Command> poll();
    void close();

private:
    const SdlFunctions* _sdl = nullptr; // once SDL2 is loaded; it stays loaded
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Texture* _texture = nullptr;
    int _textureWidth = 0;
    int _textureHeight = 0;
    bool _videoStarted = false;
};

} // namespace demo
