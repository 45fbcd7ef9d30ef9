// The reliability scenario: one whole life of the renderer as a careful host drives it, touching
// every path that can fail. Windowed start-up on a 32-bit desktop, bitmaps loaded from PNG files
// (one with an alpha layer) through the host's factory, frames with every drawing operation, a
// switch to full screen (at 16 bits: the only depth the mode list offers at the window's size), a
// display change made by another program while in full screen, a switch back to windowed, another
// outside change (to 24 bits, followed in windowed mode), shutdown, and the host deleting
// everything.
//
// The host is the reference host's own recovery (engine/gfxHostRecovery, the demo's): a refused
// start-up or switch is tried once more, a bitmap whose load or recreation failed is made again at
// the next frame, and drawing goes on. Every frame draws the same picture for its number whatever came before
// (the canvas is covered before it is drawn on), so that a run can be compared with the clean run frame by
// frame.
//
// Each run starts from a reset stand-in and host context and its own memory manager, so that runs
// are independent and a fault injected at a call number (softdd::failCall) or a memory request
// (gfxHostMemoryMgr::refuseRequest) hits the same operation every time: the scenario is deterministic.
#pragma once

#include "engine/gfxHostLog.h"
#include "softddControl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class gfxHostMemoryMgr;

// Where a run stood: the stand-in calls and the memory requests made so far.
struct ScenarioClock {
    uint64_t calls = 0;
    uint64_t requests = 0;
};

struct ScenarioFrame {
    bool presented = false; // renderFrame answered 1
    uint64_t picture = 0;   // softdd::screenDigest of the window after the present
    ScenarioClock begin;    // before the frame's messages
    ScenarioClock end;      // after the present
};

// One of the host's steps that answer success or failure: start-up, a bitmap's load, a switch, the
// recreation of the bitmaps after a rebuild.
struct ScenarioStep {
    std::string name;       // the same in every run for the same step; a retry has its own name
    bool succeeded = false; // what the step answered
    ScenarioClock begin, end;
    size_t nextFrame = 0; // the index of the first frame played after the step
};

struct ScenarioOutcome {
    bool started = false; // initialize returned 1, at the first try or the host's retry
    int presented = 0;    // frames renderFrame presented
    std::vector<ScenarioFrame> frames;
    std::vector<ScenarioStep> steps;
    std::vector<int> depths;        // per frame, the depth a locked bitmap reported
    std::vector<std::string> lost;  // bitmaps missing (or without their alpha layer) after the last frame
    std::string settings;           // the settings file after shutdown
    uint64_t calls = 0;             // stand-in calls made (softdd::callCount)
    uint64_t memoryRequests = 0;    // requests the run's memory manager saw
    int refusedCategory = -1;       // the category of the one refused request, -1 for none
    softdd::LiveCounts live;        // stand-in objects alive after the host deleted everything
    uint64_t outstandingBlocks = 0; // memory blocks outstanding after the host deleted everything
    uint64_t wrongFrees = 0;
    std::vector<gfxHostLog::Entry> log;
    std::vector<softdd::JournalEntry> journal; // only when asked for
};

class Scenario {
public:
    static constexpr int kWindowWidth = 320;
    static constexpr int kWindowHeight = 240;
    static constexpr int kPhases = 5;
    static constexpr int kFramesPerPhase = 6;

    // Writes the scene's image files into `directory`, which must exist.
    explicit Scenario(const std::string& directory);

    // One run. `arm` is called once everything is reset and before the first stand-in call or
    // memory request of the run, with the run's memory manager: the place to inject a fault.
    ScenarioOutcome run(const std::function<void(gfxHostMemoryMgr&)>& arm, bool keepJournal = false) const;

private:
    std::string _dir;
    std::string _settingsPath;
};

// A level-2 "DirectDraw: <name>:" line in the log.
bool reportsDirectDrawError(const std::vector<gfxHostLog::Entry>& log, const char* name);
// The stand-in's name of a result code the sweeps inject.
const char* injectedCodeName(HRESULT code);
