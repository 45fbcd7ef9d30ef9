// A plug-in that keeps one block of the host's memory after shutdown, and draws nothing: the
// demo must run its script, say that it skips the scene, and end with the leak exit code.
#include "../../engine/engineFakes.h"
#include "host/MemoryMgr.h"

#include <new>

namespace {

// The engine suite's renderer that draws nothing, refusing every bitmap, with a block kept.
class LeakyRenderer : public FakeRenderer {
public:
    LeakyRenderer() { refuse = true; }
    int initialize(gfxPreferences*, HWND) override {
        _kept = g_MemoryPtr->alloc(2, 64);
        return _kept != nullptr;
    }
    int setFullscreen(HWND, gfxBitmapFactory*) override { return 1; }

private:
    void* _kept = nullptr;
};

} // namespace

extern "C" GFX_DECL_EXPORT gfxSubsystem* CreateGfxSubsystem() {
    // As a plug-in makes it: the host's storage in memory category 2.
    void* storage = g_MemoryPtr->alloc(2, sizeof(gfxSubsystem));
    return storage ? new (storage) gfxSubsystem(new LeakyRenderer()) : nullptr;
}
