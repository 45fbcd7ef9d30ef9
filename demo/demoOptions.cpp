#include "demoOptions.h"

#include "demoHost.h"
#include "host/gfxdd7Version.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace demo {
namespace {

// A whole decimal number in [low, high]; no sign, no trailing text.
bool parseInt(const char* text, int low, int high, int& value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// The largest width or height of a surface the stand-in makes, and so of a desktop or window.
constexpr int kMaxSide = 8192;

// "WxH" or, with wantDepth, "WxHxBPP". On a refusal, why names the limit that was passed, or is
// empty when the text does not have the form at all.
bool parseSize(const char* text, bool wantDepth, int& width, int& height, int& bpp, std::string& why) {
    std::string parts[3];
    int count = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == 'x' || *c == 'X') {
            if (++count > 2) break;
        } else {
            parts[count] += *c;
        }
    }
    const int wanted = wantDepth ? 2 : 1;
    int w = 0, h = 0;
    if (count != wanted || !parseInt(parts[0].c_str(), 0, INT32_MAX, w) ||
        !parseInt(parts[1].c_str(), 0, INT32_MAX, h) ||
        (wantDepth && !parseInt(parts[2].c_str(), 0, INT32_MAX, bpp))) {
        why.clear();
        return false;
    }
    if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide) {
        why = "a width and a height from 1 to " + std::to_string(kMaxSide) + ", the largest surface";
        return false;
    }
    if (wantDepth && bpp != 16 && bpp != 24 && bpp != 32) {
        why = "a BPP of 16, 24 or 32";
        return false;
    }
    width = w;
    height = h;
    return true;
}

std::string joined(const std::vector<std::string>& words, const char* separator = ", ") {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : separator) + word;
    return text;
}

} // namespace

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options with a value take it from the next argument or after '='.
        std::string name = arg;
        const char* value = nullptr;
        const std::size_t eq = arg.find('=');
        std::string inlineValue;
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
            value = inlineValue.c_str();
        }
        // A value never comes from the next option: "--frames --out X" lacks the count.
        auto needValue = [&]() -> bool {
            if (value != nullptr) return true;
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                error = name + " needs a value";
                if (i + 1 < argc)
                    error += std::string(" (the next argument is the option ") + argv[i + 1] + ")";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto noValue = [&]() -> bool {
            if (value == nullptr) return true;
            error = name + " takes no value";
            return false;
        };

        if (name == "--help" || name == "-h") {
            if (!noValue()) return false;
            options.help = true;
        } else if (name == "--version") {
            if (!noValue()) return false;
            options.version = true;
        } else if (name == "--fullscreen") {
            if (!noValue()) return false;
            options.startFullscreen = true;
        } else if (name == "--window") {
            if (!noValue()) return false;
            options.liveWindow = true;
        } else if (name == "--frames") {
            if (!needValue()) return false;
            if (!parseInt(value, 1, 1000000, options.frames)) {
                error = std::string("--frames wants a whole number from 1 to 1000000, not '") + value + "'";
                return false;
            }
            options.framesGiven = true;
        } else if (name == "--desktop") {
            if (!needValue()) return false;
            std::string why;
            if (!parseSize(value, true, options.desktopWidth, options.desktopHeight, options.desktopBpp,
                           why)) {
                error = "--desktop wants WIDTHxHEIGHTxBPP" + (why.empty() ? "" : " with " + why) + ", not '" +
                        value + "'";
                return false;
            }
        } else if (name == "--size") {
            if (!needValue()) return false;
            int unused = 0;
            std::string why;
            if (!parseSize(value, false, options.windowWidth, options.windowHeight, unused, why)) {
                error = "--size wants WIDTHxHEIGHT" + (why.empty() ? "" : " with " + why) + ", not '" +
                        value + "'";
                return false;
            }
        } else if (name == "--layout") {
            if (!needValue()) return false;
            const std::vector<std::string> layouts = displayLayouts();
            if (layouts.empty()) {
                error = "--layout: this display's channel layouts are the hardware's and cannot be chosen";
                return false;
            }
            if (std::find(layouts.begin(), layouts.end(), value) == layouts.end()) {
                error = "--layout wants one of " + joined(layouts) + ", not '" + value + "'";
                return false;
            }
            options.layout = value;
        } else if (name == "--settings" || name == "--out" || name == "--plugin") {
            if (!needValue()) return false;
            if (*value == '\0') {
                error = name + " needs a non-empty path";
                return false;
            }
            std::string& target = name == "--settings" ? options.settingsPath
                                  : name == "--out"    ? options.outDir
                                                       : options.pluginPath;
            target = value;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    return true;
}

std::string usageText(const char* program) {
    // The defaults as the options start out, so that the text cannot drift from them.
    const Options defaults;
    const auto size = [](int width, int height) {
        return std::to_string(width) + "x" + std::to_string(height);
    };
    const std::string frames = std::to_string(defaults.frames);
    const std::string desktop =
        size(defaults.desktopWidth, defaults.desktopHeight) + "x" + std::to_string(defaults.desktopBpp);
    const std::string window = size(defaults.windowWidth, defaults.windowHeight);
    std::string text = "usage: ";
    text += program;
    text += R"( [options]

Renders a scripted, deterministic scene through the renderer plug-in, loaded by name: windowed
start-up, a switch to full screen, a display change made by another program, a switch back to
windowed, and shutdown. Writes screenshots of the visible screen at the last frame of every phase
and prints frames per second per phase.

options:
  --frames N            frames per phase (default )" +
            frames + R"(; )" + std::to_string(kLiveWindowFrames) + R"( with --window)
  --desktop WxHxBPP     desktop mode of the display stand-in (default )" +
            desktop + R"(; BPP 16, 24, 32;
                        sides up to )" +
            std::to_string(kMaxSide) + R"()
  --layout NAME         channel layout of the modes of the layout's depth (default 565 at 16
                        bits, 8888 at 32): )" +
            (displayLayouts().empty() ? std::string("the hardware's here, not to be chosen")
                                      : joined(displayLayouts(), "|")) +
            R"(
  --size WxH            size of the engine window (default )" +
            window + R"()
  --settings FILE       settings file (default OUT/gfxdd7.ini)
  --fullscreen          start in full screen (writes Fullscreen=1 before start-up)
  --out DIR             output folder for screenshots and generated assets (default )" +
            defaults.outDir + R"()
  --window              show the visible screen live in a window (F: full screen, D: outside
                        display change, Esc: quit); each key begins a phase of its own
  --plugin PATH         the plug-in to load (default: the one installed with the demo, or else
                        the one built with it)
  --version             the version, then exit
  --help                this text

exit codes:
  0  the script ran and everything was released
  1  a renderer call failed during the script
  2  bad command line
  3  the plug-in could not be loaded (not a library, no entry point, an entry
     point that is not a function) or gave no subsystem
  4  start-up failed (settings, assets, window, initialize)
  5  the output folder or a screenshot could not be written
  6  memory or stand-in objects were still alive after shutdown
  7  the host ran out of memory
)";
    return text;
}

std::string versionText(const std::string& pluginPath) {
    std::string text = "gfxdemo " GFXDD7_VERSION_STRING "\n";
    HostPlugin plugin;
    std::string error;
    if (!plugin.load(pluginPath, error)) return text + "plug-in: not loaded: " + error + "\n";
    const std::string version = plugin.version();
    text +=
        "plug-in " + pluginPath + " " + (version.empty() ? "(it does not say its version)" : version) + "\n";
    plugin.unload();
    return text;
}

} // namespace demo
