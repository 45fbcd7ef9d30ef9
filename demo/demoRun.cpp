#include "demoRun.h"
#include "engine/gfxHostFramework.h"

#include "demoAssets.h"
#include "demoHost.h"
#include "demoScene.h"
#include "demoWindow.h"

#include "engine/gfxHostMemory.h"
#include "engine/gfxHostRecovery.h"
#include "files/gfxFile.h"
#include "host/gfxRenderer.h"
#include "engine/gfxHostLog.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace demo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kSection = "gfxdd7";

enum class Action { None, ToFullscreen, ToWindowed, OutsideChange };

struct Phase {
    std::string name;
    Action action;
};

// One row of the table: a phase of the script, or one begun by a key of the live view.
struct PhaseResult {
    std::string name;
    int frames = 0;
    double seconds = 0;
    int failedPresents = 0;
    std::string screenshot;
};

// The script: start in the configured mode, switch to the other, let another program change the
// display, switch back.
std::vector<Phase> script(bool startFullscreen) {
    const char* start = startFullscreen ? "fullscreen" : "windowed";
    const char* other = startFullscreen ? "windowed" : "fullscreen";
    const Action there = startFullscreen ? Action::ToWindowed : Action::ToFullscreen;
    const Action back = startFullscreen ? Action::ToFullscreen : Action::ToWindowed;
    return {{start, Action::None},
            {other, there},
            {"outside-change", Action::OutsideChange},
            {std::string(start) + "-again", back}};
}

// A script phase named for the mode it means to show is named for the mode it shows: start-up
// and switches may fall back to the other one.
std::string shownName(const std::string& name, bool fullscreen) {
    for (const char* mode : {"windowed", "fullscreen"}) {
        const std::size_t length = std::strlen(mode);
        if (name.compare(0, length, mode) == 0 && (name.size() == length || name[length] == '-'))
            return (fullscreen ? "fullscreen" : "windowed") + name.substr(length);
    }
    return name;
}

void say(const std::string& text) {
    qoLogger::log(0, "^C00FFFF[demo]^c %s\n", text.c_str());
}
// The demo's own failures go to stderr, apart from the renderer's log on stdout, which is flushed
// first so that a terminal shows both in the order they happened.
void fail(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "gfxdemo: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string modeText(int width, int height, int bpp) {
    return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bpp);
}

// A folder that exists and takes files; false with a reason otherwise.
bool prepareFolder(const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot create the output folder '" + dir + "'" + (ec ? ": " + ec.message() : "");
        return false;
    }
    // Written the way every output file is, so that a probe left by a killed run goes with the
    // next one.
    const std::string probe = dir + "/.gfxdemo-probe";
    std::string reason;
    if (gfxFile::replace(probe, "probe", 5, &reason) != gfxFile::Status::Written) {
        error = "the output folder '" + dir + "' is not writable (" + reason + ")";
        return false;
    }
    fs::remove(probe, ec);
    return true;
}

// What another program does to the display: the desktop's size at another depth than the one in
// force (16 becomes 32, 24 and 32 become 16), so the pixel format changes.
bool changeDisplayFromOutside(const Options& options) {
    const int depth = currentDisplayMode().bpp == 16 ? 32 : 16;
    const int width = options.desktopWidth, height = options.desktopHeight;
    say("another program changes the display to " + modeText(width, height, depth));
    // The other program tries once more after a refusal, as a careful program does.
    if (!changeDisplayExternally(width, height, depth) && !changeDisplayExternally(width, height, depth)) {
        fail("the outside display change to " + modeText(width, height, depth) + " was refused");
        return false;
    }
    return true;
}

// What the host's recovery does, told as it happens: a step refused (it is tried again, or made
// again at the next frame) and the settings lock gone without.
class RecoveryReport : public gfxHostRecovery::Observer {
public:
    void stepEnded(const std::string& name, bool succeeded) override {
        if (!succeeded) {
            fail(name + " failed");
            ++_failures;
        } else if (_failures > 0 &&
                   (name.find("(retry)") != std::string::npos || name.find("(again)") != std::string::npos)) {
            say(name + " succeeded");
        }
    }
    void note(const std::string& text) override { say(text); }

private:
    int _failures = 0;
};

class Run {
public:
    explicit Run(const Options& options)
        : _options(options),
          _frames(options.framesGiven || !options.liveWindow ? options.frames : kLiveWindowFrames) {}
    int execute();

private:
    int setUp();
    // The steps of setUp, in order; each answers an ExitCode.
    int prepareOutput();
    int configureMachine();
    int loadPlugin();
    int startRenderer();
    int loadBitmaps();
    int openLiveView();
    int playScript();
    int tearDown(int code);

    // How a phase ends: at the end of its frames (a screenshot of its last one), by a key of the
    // live view (the same, and a phase without frames leaves no row), or by quitting (no screenshot).
    enum class PhaseEnd { Script, Key, Quit };
    void beginPhase(const std::string& name);
    bool endPhase(PhaseEnd how);
    bool switchMode(bool fullscreen);
    void followDisplayChange();
    void reportBitmaps(const char* why);
    void frame();
    bool screenshot(const std::string& file);
    void printTable() const;
    static int pollLiveWindow(void* context);

    const Options& _options;
    const int _frames; // per phase
    std::string _settings;
    std::string _assetDir;
    gfxHostMemoryMgr _memory;
    MemoryMgr* _previousMemory = nullptr;
    HostPlugin _plugin;
    gfxSubsystem* _subsystem = nullptr;
    gfxRenderer* _renderer = nullptr;
    HWND _window = nullptr;
    std::unique_ptr<gfxHostPreferences> _preferences;
    RecoveryReport _report;
    std::unique_ptr<gfxHostRecovery> _host; // the renderer as the reference host drives it
    HostBitmaps _bitmaps;
    bool _drawScene = false; // the renderer gives bitmaps: the scene is drawn whenever they are all there
    bool _initializeCalled = false;
    LiveWindow _live;
    bool _liveOpen = false;
    std::vector<Command> _commands; // from the live view, not yet acted on
    std::vector<uint8_t> _screen;   // the live view's picture, reused
    bool _quit = false;
    int _frame = 0;
    int _presentFailures = 0;
    bool _failed = false;       // a switch, a rebuild or an outside change failed
    bool _outputFailed = false; // a screenshot could not be written
    PhaseResult _phase;         // the phase being played
    Clock::time_point _phaseStart;
    int _phasePresentFailures = 0; // _presentFailures when it began
    std::vector<PhaseResult> _results;
};

int Run::execute() {
    int code = kExitOk;
    // Memory refused to the host's own containers ends the run like any other failure: reported,
    // and everything that was set up taken down again.
    try {
        code = setUp();
        if (code == kExitOk) code = playScript();
    } catch (const std::bad_alloc&) {
        fail("out of memory");
        code = kExitMemory;
    }
    try {
        return tearDown(code);
    } catch (const std::bad_alloc&) {
        fail("out of memory while shutting down");
        return kExitMemory;
    }
}

int Run::setUp() {
    // The host's services come first: the plug-in allocates and logs through them from its entry.
    gfxHostLog::setTerminal(stdout, gfxHostLog::colourWanted(stdout));
    _previousMemory = g_MemoryPtr;
    g_MemoryPtr = &_memory;
    // Each step runs only when those before it succeeded; what they made, tearDown releases.
    for (int (Run::*step)() : {&Run::prepareOutput, &Run::configureMachine, &Run::loadPlugin,
                               &Run::startRenderer, &Run::loadBitmaps, &Run::openLiveView}) {
        const int code = (this->*step)();
        if (code != kExitOk) return code;
    }
    return kExitOk;
}

int Run::prepareOutput() {
    std::string error;
    _assetDir = _options.outDir + "/assets";
    if (!prepareFolder(_options.outDir, error) || !prepareFolder(_assetDir, error)) {
        fail(error);
        return kExitOutput;
    }
    _settings =
        _options.settingsPath.empty() ? _options.outDir + "/" + kSettingsFileName : _options.settingsPath;
    return kExitOk;
}

// The machine the demo runs on: the display stand-in's desktop and channel layout.
int Run::configureMachine() {
    configureDisplay(_options.desktopWidth, _options.desktopHeight, _options.desktopBpp, _options.layout);
    say("desktop " + modeText(_options.desktopWidth, _options.desktopHeight, _options.desktopBpp) +
        (_options.layout.empty() ? "" : " (layout " + _options.layout + ")") + ", window " +
        std::to_string(_options.windowWidth) + "x" + std::to_string(_options.windowHeight) + ", " +
        std::to_string(_frames) + " frames per phase");
    return kExitOk;
}

int Run::loadPlugin() {
    std::string error;
    const std::string pluginPath =
        _options.pluginPath.empty() ? HostPlugin::defaultPath() : _options.pluginPath;
    if (!_plugin.load(pluginPath, error)) {
        fail(error); // the loader's reason names the path
        return kExitPlugin;
    }
    _subsystem = _plugin.createSubsystem();
    _renderer = _subsystem != nullptr ? _subsystem->_renderer : nullptr;
    if (_renderer == nullptr) {
        fail("CreateGfxSubsystem in '" + pluginPath + "' gave no renderer");
        return kExitPlugin;
    }
    return kExitOk;
}

int Run::startRenderer() {
    _preferences = std::make_unique<gfxHostPreferences>(kSection, _settings.c_str());
    _window = openEngineWindow(_options.windowWidth, _options.windowHeight);
    if (_window == nullptr) {
        fail("cannot create the engine window");
        return kExitStartup;
    }
    attachRenderer(_renderer);

    // Even a failed start-up leaves things for shutdown to release.
    _host = std::make_unique<gfxHostRecovery>(*_renderer, _window, *_preferences, &_report);
    _initializeCalled = true;
    if (!_host->start(_options.startFullscreen ? 1 : 0)) {
        fail(_host->error());
        return kExitStartup;
    }
    return kExitOk;
}

// Assets: made here, written as PNG files, loaded back through the host's image loader.
int Run::loadBitmaps() {
    std::string error;
    for (const AssetImage& asset : makeAssets()) {
        if (!writePng(_assetDir + "/" + asset.file, asset.width, asset.height, asset.channels,
                      asset.pixels.data(), error)) {
            fail("cannot write the asset " + _assetDir + "/" + asset.file + ": " + error);
            return kExitOutput;
        }
    }
    switch (_bitmaps.wantAll(*_renderer, *_host, _assetDir, error)) {
    case HostBitmaps::Loaded:
        _drawScene = true;
        if (!error.empty()) fail(error + ": made again at the next frame");
        break;
    case HostBitmaps::NoBitmaps:
        fail("the renderer gives no bitmaps: the scene is skipped, frames are only cleared and presented");
        break;
    case HostBitmaps::Failed:
        fail(error);
        return kExitStartup;
    }
    return kExitOk;
}

// Shown only now, when the first frame follows at once: a key pressed at first sight of the view
// meets a phase that is playing.
int Run::openLiveView() {
    if (!_options.liveWindow) return kExitOk;
    // The desktop's size, halved until it fits a usual monitor; the view scales.
    int viewWidth = _options.desktopWidth, viewHeight = _options.desktopHeight;
    while (viewWidth > 1280 || viewHeight > 960) {
        viewWidth /= 2;
        viewHeight /= 2;
    }
    std::string error;
    if (!_live.open(std::max(viewWidth, 320), std::max(viewHeight, 240), error)) {
        fail("--window: " + error);
        return kExitStartup;
    }
    _liveOpen = true;
    setPumpHook(&Run::pollLiveWindow, this);
    return kExitOk;
}

int Run::playScript() {
    for (const Phase& phase : script(_options.startFullscreen)) {
        if (_quit) break;
        switch (phase.action) {
        case Action::None:
            break;
        case Action::ToFullscreen:
        case Action::ToWindowed:
            switchMode(phase.action == Action::ToFullscreen);
            break;
        case Action::OutsideChange:
            if (!changeDisplayFromOutside(_options)) _failed = true;
            break;
        }
        beginPhase(phase.name);
        // Keys of the live view may end this phase and begin others; the script's frames go on.
        for (int i = 0; i < _frames && !_quit && !_outputFailed; ++i) {
            frame();
            ++_phase.frames;
        }
        if (_outputFailed || !endPhase(_quit ? PhaseEnd::Quit : PhaseEnd::Script)) return kExitOutput;
    }
    printTable();
    const std::vector<std::string> missing = _drawScene ? _host->missing() : std::vector<std::string>();
    for (const std::string& what : missing)
        fail("missing at the end of the run: " + what);
    return _failed || _presentFailures > 0 || !missing.empty() ? kExitFailed : kExitOk;
}

// One frame: messages first, then a recorded outside change is followed (between frames, never
// inside one), then the scene is drawn and presented.
void Run::frame() {
    const Clock::time_point start = Clock::now();
    pumpMessages();
    // The live view's keys, collected by the pump; a switch pumps again and may add more. A key
    // that would end a phase before it has shown a frame waits for that frame, with the keys after
    // it, so that every phase a key ends has its screenshot however fast the keys come.
    std::vector<Command> commands;
    commands.swap(_commands);
    for (auto next = commands.begin(); next != commands.end(); ++next) {
        const Command command = *next;
        if (command != Command::Quit && _phase.frames == 0) {
            _commands.insert(_commands.begin(), next, commands.end());
            break;
        }
        switch (command) {
        case Command::ToggleFullscreen: {
            if (!endPhase(PhaseEnd::Key)) _outputFailed = true;
            const bool fullscreen = !_host->inFullscreen();
            switchMode(fullscreen);
            beginPhase(fullscreen ? "key-fullscreen" : "key-windowed");
            break;
        }
        case Command::OutsideDisplayChange:
            if (!endPhase(PhaseEnd::Key)) _outputFailed = true;
            if (!changeDisplayFromOutside(_options)) _failed = true;
            pumpMessages();
            beginPhase("key-outside-change");
            break;
        case Command::Quit:
            _quit = true;
            break;
        }
    }
    followDisplayChange();

    // Until a bitmap the last rebuild lost is back, the frame is only cleared.
    if (_drawScene && _bitmaps.refresh(*_host)) {
        drawScene(*_renderer, _bitmaps.scene(), _frame, _options.windowWidth, _options.windowHeight);
    } else {
        _renderer->clearFrame(0);
    }
    if (_renderer->renderFrame() == 0) {
        ++_presentFailures;
        fail("frame " + std::to_string(_frame) + " was not presented");
    }
    ++_frame;

    if (_liveOpen) {
        int width = 0, height = 0;
        readVisibleScreen(_screen, width, height);
        _live.show(_screen, width, height);
        // About 60 frames a second, so that the scene can be watched.
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
}

void Run::beginPhase(const std::string& name) {
    _phase = PhaseResult();
    _phase.name = name;
    _phaseStart = Clock::now();
    _phasePresentFailures = _presentFailures;
}

// The screenshot is of the phase's last frame, which the screen still shows. Phases are numbered
// in the order they end, so that the script's own keep their numbers when no key is pressed.
bool Run::endPhase(PhaseEnd how) {
    if (how == PhaseEnd::Key && _phase.frames == 0) return true;
    _phase.name = shownName(_phase.name, _host && _host->inFullscreen());
    _phase.seconds = std::chrono::duration<double>(Clock::now() - _phaseStart).count();
    _phase.failedPresents = _presentFailures - _phasePresentFailures;
    bool written = true;
    if (how != PhaseEnd::Quit && _phase.frames > 0) {
        char file[96];
        std::snprintf(file, sizeof file, "%d-%s-frame%04d.png", static_cast<int>(_results.size()) + 1,
                      _phase.name.c_str(), _frame - 1);
        written = screenshot(file);
        if (written) _phase.screenshot = file;
    }
    _results.push_back(_phase);
    return written;
}

int Run::pollLiveWindow(void* context) {
    Run& run = *static_cast<Run*>(context);
    const std::vector<Command> commands = run._live.poll();
    run._commands.insert(run._commands.end(), commands.begin(), commands.end());
    return static_cast<int>(commands.size());
}

// The host's side of a run-time switch (the setting first, then setFullscreen, then bitmaps made
// anew for the new pixel format), tried once more when refused.
bool Run::switchMode(bool fullscreen) {
    if (fullscreen == _host->inFullscreen()) {
        say(std::string("already ") + (fullscreen ? "in full screen" : "windowed") + ": no switch needed");
        // The host still makes the setting say the mode in force.
        return _host->switchTo(fullscreen);
    }
    say(std::string("switch to ") + (fullscreen ? "full screen" : "windowed"));
    const bool switched = _host->switchTo(fullscreen);
    if (!switched) {
        fail(_host->error());
        _failed = true;
    }
    reportBitmaps(switched ? "after the switch" : "after the failed switch");
    return switched;
}

// A display change recorded by the renderer is followed between frames, and what a rebuild or an
// earlier frame could not make is made again.
void Run::followDisplayChange() {
    if (!_host->prepareFrame()) return;
    const DisplayMode mode = currentDisplayMode();
    say("the renderer followed the outside change; display now " +
        modeText(mode.width, mode.height, mode.bpp));
    reportBitmaps("after the outside change");
}

void Run::reportBitmaps(const char* why) {
    if (!_drawScene) return;
    if (_host->complete())
        say(std::string("bitmaps created anew and reloaded ") + why);
    else
        fail(std::string("bitmaps could not all be made again ") + why +
             ": the scene is skipped until they are");
}

bool Run::screenshot(const std::string& file) {
    const std::string path = _options.outDir + "/" + file;
    std::string error;
    if (!writeScreenshot(path, error)) {
        fail("cannot write the screenshot " + path + ": " + error);
        return false;
    }
    const DisplayMode mode = currentDisplayMode();
    say("screenshot " + path + " (display " + modeText(mode.width, mode.height, mode.bpp) + ")");
    return true;
}

void Run::printTable() const {
    qoLogger::log(0, "\n^CFFFFFF%-18s %8s %9s %9s  %s^c\n", "phase", "frames", "seconds", "fps",
                  "screenshot");
    for (const PhaseResult& r : _results) {
        char line[256];
        std::snprintf(line, sizeof line, "%-18s %8d %9.3f %9.1f  %s%s", r.name.c_str(), r.frames, r.seconds,
                      r.seconds > 0 ? r.frames / r.seconds : 0.0, r.screenshot.c_str(),
                      r.failedPresents > 0
                          ? (" (" + std::to_string(r.failedPresents) + " not presented)").c_str()
                          : "");
        qoLogger::log(0, "%s\n", line);
    }
}

int Run::tearDown(int code) {
    if (_host) _host->deleteBitmaps();
    if (_initializeCalled && _renderer->shutdown() == 0) {
        fail("shutdown returned 0");
        if (code == kExitOk) code = kExitFailed;
    }
    _host.reset();
    attachRenderer(nullptr);
    gfxHostDeleteSubsystem(_subsystem);
    _subsystem = nullptr;
    _renderer = nullptr;
    setPumpHook(nullptr, nullptr);
    if (_window != nullptr) closeEngineWindow();
    _window = nullptr;
    _preferences.reset();
    _live.close();
    _plugin.unload();

    if (g_MemoryPtr != &_memory) return code; // stopped before the host was set up
    g_MemoryPtr = _previousMemory;
    const uint64_t blocks = _memory.outstandingBlocks();
    const std::string objects = liveDisplayObjects();
    if (blocks == 0 && objects.empty()) {
        qoLogger::log(0, "^C00FF00[demo] nothing leaked: no memory block outstanding, no display object "
                         "alive^c\n");
        return code;
    }
    _memory.reportOutstanding();
    fail("leak after shutdown: " + std::to_string(blocks) + " memory blocks outstanding" +
         (objects.empty() ? std::string() : ", alive: " + objects));
    return code == kExitOk ? kExitLeak : code;
}

} // namespace

int runDemo(const Options& options) {
    Run run(options);
    return run.execute();
}

} // namespace demo
