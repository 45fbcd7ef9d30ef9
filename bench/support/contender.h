// A contender is one way of doing one blend on a scene: a gfxdd7 kernel, or a peer library's
// nearest operation. Everything it needs (images, surfaces, scratch bitmaps, its own copies of the
// pixels) is made when it is constructed; draw() is the timed work and allocates nothing.
#pragma once

#include "benchScene.h"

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

// One peer library's way of doing the operations. `make` answers null when the peer has nothing
// for the operation on this layout; `sameWork` is false for an operation that is only related
// (it is timed and listed, but not compared and not checked against ours).
struct PeerMethod {
    const char* name;
    bool sameWork;
    bool (*supports)(gfxBlendOp op);
    std::unique_ptr<Contender> (*make)(gfxBlendOp op, Scene& scene);
};

// The peers this build was made with, in a fixed order.
const std::vector<PeerMethod>& peerMethods();
// The peers the build was configured without, for the message at start-up.
const std::vector<std::string>& missingPeers();

const char* opName(gfxBlendOp op);

} // namespace bench
