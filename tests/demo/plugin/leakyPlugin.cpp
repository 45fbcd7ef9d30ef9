// A plug-in that keeps one block of the host's memory after shutdown, and draws nothing: the
// demo must run its script, say that it skips the scene, and end with the leak exit code.
#include "host/MemoryMgr.h"
#include "host/gfxRenderer.h"

#include <new>

namespace {

class LeakyRenderer : public gfxRenderer {
public:
    int initialize(gfxPreferences*, HWND) override {
        _kept = g_MemoryPtr->alloc(2, 64);
        return _kept != nullptr;
    }
    int shutdown() override { return 1; }
    int setFullscreen(HWND, gfxBitmapFactory*) override { return 1; }
    bool displayChanged(HWND, int, int, int) override { return false; }
    bool extDisplayChanged(gfxBitmapFactory*) override { return false; }
    void beginFrame() override {}
    void endFrame() override {}
    int renderFrame() override { return 1; }
    gfxBitmap* createBitmap() override { return nullptr; }
    void clearFrame(uint32_t) override {}
    void moveWindow(HWND) override {}
    void drawLine(int, int, int, int, float, const uint8_t*) override {}
    void drawPoint(int, int, float, const uint8_t*) override {}
    void getScreen(uint8_t*) override {}
    bool isHWRenderer() const override { return false; }

private:
    void* _kept = nullptr;
};

} // namespace

extern "C" GFX_DECL_EXPORT gfxSubsystem* CreateGfxSubsystem() {
    // As a plug-in makes it: the host's storage in memory category 2.
    void* storage = g_MemoryPtr->alloc(2, sizeof(gfxSubsystem));
    return storage ? new (storage) gfxSubsystem(new LeakyRenderer()) : nullptr;
}
