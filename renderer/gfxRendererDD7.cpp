// The entry point and the renderer as an object: construction, copying, storage and the slots
// that do nothing.
#include "renderer/gfxRendererDD7.h"

#include "device/gfxMemory.h"
#include "host/qoLogger.h"

#include <new>

#if GFX_HOST_BINDING
#include "runtime/gfxHostBinding.h"

#include "device/gfxPlatformApi.h"

#include <cstddef>
#include <initializer_list>
#endif

namespace {
#if GFX_HOST_BINDING
// Every host function and variable is found before the first is used; a host without one of
// them gets no renderer, and is told which one it lacks: in its log if the log is there, else in
// the platform's debug output.
bool hostBound() {
    const char* missing = gfxBindHost();
    if (!missing) return true;
    if (gfxHostLogBound()) {
        qoLogger::log(2, "engine.dll does not export ^CFFFF00%s^c under any reading of its declaration\f",
                      missing);
    } else {
        // The name is a decorated name of host/, well under the buffer; longer texts are cut.
        char text[512];
        std::size_t length = 0;
        for (const char* part :
             {"gfxdd7: engine.dll does not export ", missing, " under any reading of its declaration\n"})
            for (; *part && length + 1 < sizeof text; ++part)
                text[length++] = *part;
        text[length] = '\0';
        OutputDebugStringA(text);
    }
    return false;
}
#else
bool hostBound() {
    return true;
}
#endif
} // namespace

extern "C" GFXDD7_API gfxSubsystem* CreateGfxSubsystem() {
    if (!hostBound()) return nullptr;
    gfxRendererDD7* renderer = new gfxRendererDD7();
    if (!renderer) {
        qoLogger::log(2, "Failed to create renderer: ^CFFFF00gfxRendererDD7^c\f");
        return nullptr;
    }
    // The wrapper is the host's class, but its storage is asked for here, in the renderer's category:
    // a host has the wrapper's constructor, not an allocator of its own for it.
    void* storage = gfxAllocate(gfxMemoryCategory::Subsystem, sizeof(gfxSubsystem));
    gfxSubsystem* subsystem = storage ? ::new (storage) gfxSubsystem(renderer) : nullptr;
    if (!subsystem) {
        qoLogger::log(2, "Failed to create graphics subsystem: ^CFFFF00gfxSubsystem^c\f");
        // Nobody else holds the renderer: give its storage back rather than leak it.
        delete renderer;
        return nullptr;
    }
    return subsystem;
}

void* gfxRendererDD7::operator new(std::size_t size) noexcept {
    return gfxAllocate(gfxMemoryCategory::Subsystem, size);
}

void gfxRendererDD7::operator delete(void* block) noexcept {
    gfxFree(gfxMemoryCategory::Subsystem, block);
}

gfxRendererDD7::gfxRendererDD7()
    : gfxRenderer(), gfxDirectDraw7(), _desktopWidth(800), _desktopHeight(600), _desktopBitsPerPixel(8),
      _expectDisplayChange(true), _displayChangePending(false), _window(nullptr), _changedWidth(0),
      _changedHeight(0), _changedBitsPerPixel(0), _keepDesktopInfo(false), _rebuildFailures(0),
      _rebuildSkips(0) {}

gfxRendererDD7::gfxRendererDD7(const gfxRendererDD7& other) = default;

gfxRendererDD7& gfxRendererDD7::operator=(const gfxRendererDD7& other) = default;

// The device state is process-wide and outlives the renderer: shutdown releases it, not this.
gfxRendererDD7::~gfxRendererDD7() = default;

void gfxRendererDD7::beginFrame() {}

void gfxRendererDD7::endFrame() {}

void gfxRendererDD7::drawLine(int, int, int, int, float, const uint8_t*) {}

void gfxRendererDD7::drawPoint(int, int, float, const uint8_t*) {}

void gfxRendererDD7::getScreen(uint8_t*) {}

bool gfxRendererDD7::isHWRenderer() const {
    return false;
}
