// The live view: an SDL2 window that shows the stand-in's visible screen, scaled to fit, and turns
// key presses into the demo's commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace demo {

enum class Command { ToggleFullscreen, OutsideDisplayChange, Quit };

class LiveWindow {
public:
    LiveWindow() = default;
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    // False with a reason when no window can be opened (no display, no video driver).
    bool open(int width, int height, std::string& error);
    // Shows a picture of width x height pixels, 3 bytes (red, green, blue) each, rows packed.
    void show(const std::vector<uint8_t>& rgb, int width, int height);
    // The commands the user gave since the last call, in order.
    std::vector<Command> poll();
    void close();

private:
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Texture* _texture = nullptr;
    int _textureWidth = 0;
    int _textureHeight = 0;
    bool _videoStarted = false;
};

} // namespace demo
