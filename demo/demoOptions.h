// Command line of the demo: what a run does, and the exit codes that say how it ended.
#pragma once

#include <string>

namespace demo {

// Exit codes, documented in the usage text.
enum ExitCode {
    kExitOk = 0,
    kExitFailed = 1,  // the scene ran but a renderer call failed on the way
    kExitUsage = 2,   // bad command line
    kExitPlugin = 3,  // the plug-in could not be loaded or created
    kExitStartup = 4, // start-up failed (window, settings, initialize, assets)
    kExitOutput = 5,  // the output folder or a screenshot could not be written
    kExitLeak = 6,    // memory or stand-in objects still alive after shutdown
    kExitMemory = 7,  // the host ran out of memory
};

// Frames per phase in the live view when --frames is not given: long enough to be watched.
constexpr int kLiveWindowFrames = 300;

// The settings file's name in the output folder when --settings is not given.
constexpr const char* kSettingsFileName = "gfxdd7.ini";

struct Options {
    int frames = 90;          // frames per phase
    bool framesGiven = false; // without --frames, the live view runs kLiveWindowFrames per phase
    int desktopWidth = 1024;
    int desktopHeight = 768;
    int desktopBpp = 32;
    std::string layout; // empty: the display's own layouts
    int windowWidth = 800;
    int windowHeight = 600;
    std::string settingsPath; // empty: <out>/kSettingsFileName
    std::string outDir = "out/demo";
    std::string pluginPath; // empty: the plug-in built next to the demo
    bool startFullscreen = false;
    bool liveWindow = false;
    bool help = false;
    bool version = false;
};

// Parses argv into options. On a bad command line returns false with a one-line reason in error.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The usage text for --help, listing the options and the exit codes.
std::string usageText(const char* program);

// The text for --version: the demo's own version (that of the host headers it was built with),
// then the plug-in's at `pluginPath` as the loaded library answers it, or why it could not be
// asked.
std::string versionText(const std::string& pluginPath);

} // namespace demo
