// The host's side of the renderer interface, the subsystem wrapper and the preferences object.
#include "host/gfxRenderer.h"

#include "host/MemoryMgr.h"
#include "host/qoLogger.h"

#include <cstring>

namespace {
constexpr int kSubsystemCategory = 2;
} // namespace

gfxRenderer::gfxRenderer() : _preferences(nullptr), _registeredThreads(0), _suspended(false) {}

gfxRenderer::~gfxRenderer() = default;

void gfxRenderer::registerThread(const char*) {
    ++_registeredThreads;
}

void gfxRenderer::unregisterThread(const char*) {
    if (_registeredThreads > 0) --_registeredThreads;
}

void gfxRenderer::suspend(bool on) {
    _suspended = on;
}

void gfxRenderer::suspendRenderer(bool on) {
    _suspended = on;
}

gfxSubsystem::gfxSubsystem(gfxRenderer* renderer) : _renderer(renderer) {}

gfxSubsystem::~gfxSubsystem() {
    delete _renderer;
}

void* gfxSubsystem::operator new(std::size_t size) noexcept {
    if (size > UINT32_MAX) return nullptr;
    return g_MemoryPtr->alloc(kSubsystemCategory, static_cast<uint32_t>(size));
}

void gfxSubsystem::operator delete(void* block) noexcept {
    if (block) g_MemoryPtr->free(kSubsystemCategory, block);
}

gfxPreferences::gfxPreferences(const char* section, const char* settingsPath)
    : _reserved(0), _settings(new gfxSettingsRecord_s()), _section(nullptr) {
    if (!section) section = "";
    const std::size_t sectionLength = std::strlen(section);
    _section = new char[sectionLength + 1];
    std::memcpy(_section, section, sectionLength + 1);

    // A truncated path would name another file and the settings would silently go there.
    if (settingsPath && std::strlen(settingsPath) < gfxSettingsRecord_s::kPathSize)
        std::strcpy(_settings->path, settingsPath);
    else if (settingsPath)
        qoLogger::log(2, "^CFF0000gfxPreferences^c: settings path longer than %d characters, not used\n",
                      static_cast<int>(gfxSettingsRecord_s::kPathSize - 1));
}

gfxPreferences::~gfxPreferences() {
    delete _settings;
    delete[] _section;
}
