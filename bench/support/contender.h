// A contender is one way of doing one blend on a scene: a gfxdd7 kernel, or a peer library's
// nearest operation. Everything it needs (images, surfaces, scratch bitmaps, its own copies of the
// pixels) is made when it is constructed; draw() is the timed work and allocates nothing.
#pragma once

#include "benchScene.h"
#include "testNames.h"

#include <memory>
#include <string>
#include <vector>

namespace bench {

class Contender {
public:
    virtual ~Contender() = default;
    // Blends the scene's rectangle of frame `frame`.
    virtual void draw(int frame) = 0;
    // Contenders that draw into their own copy of the targets bring it in line with the scene's
    // target (pull) or write it back to the scene's target (push), so that their result can be
    // compared; the others draw into the scene's memory and need neither.
    virtual void pullTarget(int) {}
    virtual void pushTarget(int) {}
};

// One peer library's way of doing the operations. `supports` says which operations on which layouts
// it has; `make` answers null when it cannot set one up after all. `sameWork` is false for an
// operation that is only related (it is timed and listed, but not compared and not checked against
// ours). `simd` names the widest vector unit its blends use on this machine: "none", "mmx" (one
// pixel per pass in 64-bit lanes) or a wider one; the report compares the MMX bitmap class, which
// is held to one pixel per pass in MMX registers, only with peers of "none" or "mmx".
struct PeerMethod {
    const char* name;
    bool sameWork;
    bool (*supports)(gfxBlendOp op, Layout layout);
    std::unique_ptr<Contender> (*make)(gfxBlendOp op, Scene& scene);
    const char* simd;
};

// A peer that runs in a process of its own, because its library fixes its code paths when it is
// loaded and is told which to leave aside only through the environment. The executable started
// with --peer-process=<name> sets `variable` to `value` and runs itself again; that process
// registers only the rows of the peer methods that peerMethods() then answers.
struct PeerProcess {
    const char* name;
    const char* variable;
    const char* value;
    std::vector<PeerMethod> (*methods)();
};
const std::vector<PeerProcess>& peerProcesses();
// The peer process this one is, or null in the ordinary process.
const PeerProcess* currentPeerProcess();
// Puts the peer process's variable into the environment and replaces this process by a new run of
// the same executable with the same arguments; returns only on failure, with a message.
std::string startPeerProcess(const PeerProcess& process, char** argv);

// The peers this build was made with, in a fixed order; in a peer process only that process's own.
const std::vector<PeerMethod>& peerMethods();
// The peers the build was configured without, for the message at start-up.
const std::vector<std::string>& missingPeers();

} // namespace bench
