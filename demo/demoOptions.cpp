/*
 * Turns the command line into an Options value and builds the texts for --help and --version.
 * parseOptions splits each argument into a name and an optional value, finds the name in kRules,
 * and then either sets a flag or hands the value to that rule's function. Those functions check
 * the value, store it in Options, or explain in error why it was refused. The help text is put
 * together from a default Options and the same limits the checks use, while the version text loads
 * the plug-in to ask it.
 */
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
    // strtol by itself would skip leading blanks and accept a sign, so the first character must be
    // a digit: " 5", "+5" and "-1" are all refused here, as is an empty text.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    // errno catches a number too large for long, and the range test one that fits long but not the
    // caller's limits. value is written only on success, so a refused number leaves the caller's
    // default in place.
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
            // Stops at a third separator, before parts could be indexed past its end. The count of
            // 3 then matches neither form, so "1x2x3x4" is refused.
            if (++count > 2) break;
        } else {
            parts[count] += *c;
        }
    }
    const int wanted = wantDepth ? 2 : 1;
    int w = 0, h = 0;
    // The wide bounds here test the form only, so that a well-formed size over the limit gets its
    // own reason: "9000x600" passes this step and is refused below with the limit of 8192, while
    // "x600" or "800x600x32" without wantDepth fails here with why empty. bpp is stored at this
    // point, before its value is checked, whereas width and height wait until everything has
    // passed.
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

// The largest frame count per phase.
constexpr int kMaxFrames = 1000000;

// One argument as an option's name and, after '=', its value ("--out=DIR"); only "--" options
// take a value that way.
struct Argument {
    std::string text;
    std::string name;
    std::string value;
    bool hasValue = false;
};

// Cuts at the first '=', so "--out=a=b" gives the value "a=b", and "--out=" gives an empty value
// that still counts as given. An argument without the leading "--" stays whole, which makes "-h=1"
// an unknown name.
Argument splitArgument(const char* text) {
    Argument a;
    a.text = text;
    a.name = a.text;
    const std::size_t eq = a.text.find('=');
    if (a.text.rfind("--", 0) == 0 && eq != std::string::npos) {
        a.name = a.text.substr(0, eq);
        a.value = a.text.substr(eq + 1);
        a.hasValue = true;
    }
    return a;
}

// The value of an option that needs one: after its '=', or else the next argument, which it
// consumes. A value never comes from the next option: "--frames --out X" lacks the count.
bool takeValue(Argument& a, int argc, const char* const* argv, int& i, std::string& error) {
    if (a.hasValue) return true;
    // Only a leading "--" marks the next argument as an option, so a value that itself begins that
    // way has to be written after '='.
    if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        error = a.name + " needs a value";
        if (i + 1 < argc) error += std::string(" (the next argument is the option ") + argv[i + 1] + ")";
        return false;
    }
    // Advancing i here, in the caller's loop variable, keeps the value from being read again as an
    // option.
    a.value = argv[++i];
    a.hasValue = true;
    return true;
}

bool setFrames(const Argument& a, Options& options, std::string& error) {
    if (!parseInt(a.value.c_str(), 1, kMaxFrames, options.frames)) {
        error = "--frames wants a whole number from 1 to " + std::to_string(kMaxFrames) + ", not '" +
                a.value + "'";
        return false;
    }
    // Tells a count that was asked for from the default: with --window alone the run plays 300
    // frames per phase, but with --window --frames 90 it plays 90.
    options.framesGiven = true;
    return true;
}

bool setDesktop(const Argument& a, Options& options, std::string& error) {
    std::string why;
    if (parseSize(a.value.c_str(), true, options.desktopWidth, options.desktopHeight, options.desktopBpp,
                  why))
        return true;
    error =
        "--desktop wants WIDTHxHEIGHTxBPP" + (why.empty() ? "" : " with " + why) + ", not '" + a.value + "'";
    return false;
}

bool setWindowSize(const Argument& a, Options& options, std::string& error) {
    // parseSize leaves the depth alone when wantDepth is false, so this only fills the parameter.
    int unused = 0;
    std::string why;
    if (parseSize(a.value.c_str(), false, options.windowWidth, options.windowHeight, unused, why))
        return true;
    error = "--size wants WIDTHxHEIGHT" + (why.empty() ? "" : " with " + why) + ", not '" + a.value + "'";
    return false;
}

bool setLayout(const Argument& a, Options& options, std::string& error) {
    const std::vector<std::string> layouts = displayLayouts();
    if (layouts.empty()) {
        error = "--layout: this display's channel layouts are the hardware's and cannot be chosen";
        return false;
    }
    // The match is exact, including case, because the name is later handed on to the display as it
    // stands.
    if (std::find(layouts.begin(), layouts.end(), a.value) == layouts.end()) {
        error = "--layout wants one of " + joined(layouts) + ", not '" + a.value + "'";
        return false;
    }
    options.layout = a.value;
    return true;
}

// The member pointer is a template argument, so each path option gets a plain function of its own
// that fits Rule::apply. An empty path is refused because an empty field in Options stands for the
// default.
template <std::string Options::*kPath> bool setPath(const Argument& a, Options& options, std::string& error) {
    if (a.value.empty()) {
        error = a.name + " needs a non-empty path";
        return false;
    }
    options.*kPath = a.value;
    return true;
}

// Each option: a switch sets its flag and takes no value; any other takes a value and applies it.
struct Rule {
    const char* name;
    // Each row of kRules sets either flag or apply and leaves the other null; parseOptions tests
    // flag and calls apply whenever it is null, so a new row must keep to this.
    bool Options::*flag;
    bool (*apply)(const Argument& a, Options& options, std::string& error);
};

const Rule kRules[] = {
    {"--help", &Options::help, nullptr},
    {"-h", &Options::help, nullptr},
    {"--version", &Options::version, nullptr},
    {"--fullscreen", &Options::startFullscreen, nullptr},
    {"--window", &Options::liveWindow, nullptr},
    {"--frames", nullptr, setFrames},
    {"--desktop", nullptr, setDesktop},
    {"--size", nullptr, setWindowSize},
    {"--layout", nullptr, setLayout},
    {"--settings", nullptr, setPath<&Options::settingsPath>},
    {"--out", nullptr, setPath<&Options::outDir>},
    {"--plugin", nullptr, setPath<&Options::pluginPath>},
};

// Names must match in full, so a shortened "--full" finds no rule and is reported as unknown.
const Rule* ruleFor(const std::string& name) {
    for (const Rule& rule : kRules)
        if (name == rule.name) return &rule;
    return nullptr;
}

// The --layout entry's text after its first words: the names the display's layouts take, and the
// one each depth starts in.
std::string layoutChoices() {
    const std::vector<std::string> layouts = displayLayouts();
    if (layouts.empty()) return " the hardware's here, not to be chosen";
    // Starts a new line and indents it to the column where the other options' descriptions begin.
    const std::string indent = "\n                        ";
    return indent + joined(layouts, "|") + indent + "(default " + displayDefaultLayouts() + ")";
}

} // namespace

// Goes from left to right and stops at the first bad argument, leaving in options whatever earlier
// ones have set. A repeated option overwrites the earlier value. --help and --version only set
// their flags, so a bad argument after them still fails the parse.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        Argument a = splitArgument(argv[i]);
        const Rule* rule = ruleFor(a.name);
        if (rule == nullptr) {
            error = "unknown option '" + a.text + "' (see --help)";
            return false;
        }
        if (rule->flag != nullptr) {
            if (a.hasValue) {
                error = a.name + " takes no value";
                return false;
            }
            // The pointer to member is applied to the caller's options, which lets one line serve
            // all the switches.
            options.*rule->flag = true;
        } else if (!takeValue(a, argc, argv, i, error) || !rule->apply(a, options, error)) {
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
    // The raw literals are closed and reopened around each inserted value; their line breaks and
    // spaces are printed exactly as typed, so the columns have to be kept by hand.
    text +=
        R"( [options]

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
  --layout NAME         channel layout of the modes of the layout's depth:)" +
        layoutChoices() + R"(
  --size WxH            size of the engine window (default )" +
        window + R"()
  --settings FILE       settings file (default OUT/)" +
        kSettingsFileName + R"()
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

// Uses the path as given and puts in no default for an empty one. A plug-in that cannot be loaded
// is part of the answer, with the loader's reason, rather than a failure of the call.
std::string versionText(const std::string& pluginPath) {
    std::string text = "gfxdemo " GFXDD7_VERSION_STRING "\n";
    HostPlugin plugin;
    std::string error;
    if (!plugin.load(pluginPath, error)) return text + "plug-in: not loaded: " + error + "\n";
    // Held as a string of its own, so it is still valid when the library is unloaded below.
    const std::string version = plugin.version();
    text +=
        "plug-in " + pluginPath + " " + (version.empty() ? "(it does not say its version)" : version) + "\n";
    plugin.unload();
    return text;
}

} // namespace demo
