// The host's side of the renderer interface, the subsystem wrapper and the preferences object.
#include "engine/gfxHostFramework.h"

#include "engine/gfxHostRegistry.h"
#include "host/MemoryMgr.h"
#include "host/qoLogger.h"

#include <cstring>
#include <new>

namespace {

constexpr int kSubsystemCategory = 2;

// What the host keeps about each renderer for its own slots.
struct RendererState {
    int registeredThreads = 0;
    bool suspended = false;
};

GFX_HOST_REGISTRY(renderers)

RendererState* stateOf(const gfxRenderer* renderer) {
    return static_cast<RendererState*>(renderers().find(renderer));
}

} // namespace

// The plug-in knows no exceptions: without memory for the record the renderer still works, and
// the host's slots keep no count for it.
gfxRenderer::gfxRenderer() : _preferences(nullptr) {
    if (auto* state = new (std::nothrow) RendererState()) renderers().add(this, state);
}

gfxRenderer::~gfxRenderer() {
    delete static_cast<RendererState*>(renderers().remove(this));
}

void gfxRenderer::registerThread(const char*) {
    if (RendererState* state = stateOf(this)) ++state->registeredThreads;
}

void gfxRenderer::unregisterThread(const char*) {
    RendererState* state = stateOf(this);
    if (state && state->registeredThreads > 0) --state->registeredThreads;
}

void gfxRenderer::suspend(bool on) {
    if (RendererState* state = stateOf(this)) state->suspended = on;
}

void gfxRenderer::suspendRenderer(bool on) {
    if (RendererState* state = stateOf(this)) state->suspended = on;
}

int gfxHostRegisteredThreads(const gfxRenderer* renderer) {
    const RendererState* state = stateOf(renderer);
    return state ? state->registeredThreads : 0;
}

bool gfxHostSuspended(const gfxRenderer* renderer) {
    const RendererState* state = stateOf(renderer);
    return state && state->suspended;
}

gfxSubsystem::gfxSubsystem(gfxRenderer* renderer) : _renderer(renderer) {}

gfxSubsystem::~gfxSubsystem() {
    delete _renderer;
}

gfxSubsystem* gfxHostNewSubsystem(gfxRenderer* renderer) {
    void* storage = g_MemoryPtr->alloc(kSubsystemCategory, sizeof(gfxSubsystem));
    return storage ? new (storage) gfxSubsystem(renderer) : nullptr;
}

void gfxHostDeleteSubsystem(gfxSubsystem* subsystem) {
    if (!subsystem) return;
    subsystem->~gfxSubsystem();
    g_MemoryPtr->free(kSubsystemCategory, subsystem);
}

gfxHostPreferences::gfxHostPreferences(const char* section, const char* settingsPath) : gfxPreferences() {
    _reserved = 0;
    _settings = new gfxSettingsRecord_s();
    _section = nullptr;
    if (!section) section = "";
    const std::size_t sectionLength = std::strlen(section);
    _section = new char[sectionLength + 1];
    std::memcpy(_section, section, sectionLength + 1);

    // A truncated path would name another file and the settings would silently go there.
    if (settingsPath && std::strlen(settingsPath) < kPathSize)
        std::strcpy(_settings->path, settingsPath);
    else if (settingsPath)
        qoLogger::log(2, "^CFF0000gfxPreferences^c: settings path longer than %d characters, not used\n",
                      static_cast<int>(kPathSize - 1));
}

gfxHostPreferences::~gfxHostPreferences() {
    delete _settings;
    delete[] _section;
}
