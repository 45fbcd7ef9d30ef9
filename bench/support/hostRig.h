// The plug-in as a host process drives it, for the benchmarks that measure what a host gets:
// CreateGfxSubsystem, initialize on the stand-in in a window at the desktop's depth, createBitmap,
// create, setTarget and the blend slots, each call through the public interface, the locks and
// the clipping included.
//
// One rig at a time: the stand-in and the host's context are one per process. The display system
// keeps no journal here (a real one keeps none, and its growth would be timed) unless asked to.
#pragma once

#include "benchScene.h"
#include "contender.h"
#include "softddControl.h"

#include <memory>
#include <string>
#include <vector>

class gfxBitmap;
class gfxHostPreferences;
class gfxRenderer;
class gfxSubsystem;
struct IDirectDrawSurface7;

namespace bench {

class HostRig {
public:
    // The display the renderer starts on and what the settings ask of it.
    struct Display {
        softdd::Layout layout; // of the depth's modes; the other depths keep their defaults
        int desktopBits;
        int width, height; // the window, and in full screen the mode
        bool fullscreen;
        int colorBits; // the depth the settings ask for
        bool journal;
    };
    explicit HostRig(const Display& display);
    // A renderer in a window of width x height on a desktop of the layout's depth and masks.
    HostRig(Layout layout, int width, int height, bool journal = false);
    ~HostRig();
    HostRig(const HostRig&) = delete;
    HostRig& operator=(const HostRig&) = delete;

    bool ready() const { return _renderer != nullptr; }
    gfxRenderer* renderer() const { return _renderer; }

    // A bitmap from createBitmap holding the plane's pixels (same size and depth), with the layer
    // as its alpha layer when one is given. At 32 bits `mmxClass` false hides MMX from the host's
    // processor record for the one createBitmap call, which then picks the plain 32-bit class.
    // The rig deletes it; null on failure.
    gfxBitmap* bitmapOf(const Plane& pixels, const Plane* layer, bool mmxClass = true);
    // A blank bitmap of that size.
    gfxBitmap* blankBitmap(int width, int height);
    // Hands a bitmap of this renderer to the rig, which deletes it before the renderer shuts
    // down; answers it.
    gfxBitmap* keep(gfxBitmap* bitmap);

private:
    std::string _settingsPath;
    gfxHostPreferences* _preferences = nullptr;
    gfxSubsystem* _subsystem = nullptr;
    gfxRenderer* _renderer = nullptr;
    std::vector<gfxBitmap*> _bitmaps;
};

// Copies rows between a plane and a bitmap of the same size and depth, through lock and unlock.
void copyIntoBitmap(gfxBitmap* bitmap, const Plane& from);
void copyFromBitmap(gfxBitmap* bitmap, Plane& to);
// The memory of a bitmap's surface (top-left pixel and pitch), read through lock and unlock; it
// stays where it is while the surface lives (an off-screen surface never moves).
gfxBlendJob bitmapMemory(gfxBitmap* bitmap);
// The bitmap's own surface and its target's, for timing the stand-in's locks on them alone.
IDirectDrawSurface7* surfaceOf(gfxBitmap* bitmap);

// One blend through the slots, as a host calls it: a source bitmap per frame of the scene, each
// drawing onto a target bitmap holding that frame's target pixels. `mmxClass` as for bitmapOf.
class HostContender : public Contender {
public:
    HostContender(gfxBlendOp op, Scene& scene, bool mmxClass);
    bool ready() const { return _ready; }
    void draw(int frame) override;
    void pullTarget(int frame) override;
    void pushTarget(int frame) override;
    // The memory the frame's blend reads and writes (the surfaces'), for loops timed beside it.
    gfxBlendJob job(int frame) const { return _jobs[frame]; }
    gfxBitmap* source(int frame) const { return _sources[frame]; }
    gfxBitmap* target(int frame) const { return _targets[frame]; }

private:
    gfxBlendOp _op;
    Scene& _scene;
    std::unique_ptr<HostRig> _rig;
    std::vector<gfxBitmap*> _sources, _targets;
    std::vector<gfxBlendJob> _jobs;
    bool _ready = false;
};

} // namespace bench
