/*
 * Backs the demo's host functions with the reference engine: loading the plug-in, the engine
 * window, the message pump, PNG output and the scene's bitmaps. HostPlugin wraps a loader whose
 * entry point supplies the subsystem, so load has to succeed before createSubsystem is called. The
 * window functions act on state kept by gfxHost rather than on objects held here. HostBitmaps
 * registers the scene's bitmaps with a gfxHostRecovery in wantAll and looks them up by the same
 * names in refresh, keeping only pointers to them.
 */
#include "demoHost.h"
#include "engine/gfxHostFramework.h"

#include "engine/gfxHost.h"
#include "engine/gfxHostRecovery.h"
#include "engine/gfxPluginLoader.h"
#include "engine/gfxPng.h"
#include "host/Platform.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <system_error>

namespace demo {
#if defined(GFXDD7_PLUGIN_RELATIVE)
namespace {

// The folder of the running program; empty when the system does not say.
std::filesystem::path programFolder() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path too long for the buffer is cut and the buffer's size is returned, so a length equal
    // to that size is a failure just as 0 is.
    if (length == 0 || length >= sizeof path) return {};
    return std::filesystem::path(path).parent_path();
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
#endif
}

} // namespace
#endif

struct HostPlugin::Impl {
    gfxPluginLoader loader;
};

HostPlugin::HostPlugin() : _impl(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because the unique_ptr needs the full type to delete it.
HostPlugin::~HostPlugin() = default;

bool HostPlugin::load(const std::string& path, std::string& error) {
    if (_impl->loader.open(path.c_str())) return true;
    error = _impl->loader.error();
    return false;
}

gfxSubsystem* HostPlugin::createSubsystem() {
    return gfxHostRecovery::createSubsystem(_impl->loader.entryPoint());
}

std::string HostPlugin::version() const {
    return _impl->loader.version();
}

// Run::tearDown deletes the subsystem before this call, because the subsystem's code lives in the
// library being closed.
void HostPlugin::unload() {
    _impl->loader.close();
}

// An installed demo finds the plug-in where the install put it relative to the program, so that the
// installed tree may be moved; a demo in the build tree has nothing there and takes the one built
// with it.
std::string HostPlugin::defaultPath() {
    const std::string file = gfxPluginLoader::libraryFileName("gfxdd7");
#if defined(GFXDD7_PLUGIN_RELATIVE)
    const std::filesystem::path folder = programFolder();
    if (!folder.empty()) {
        const std::filesystem::path installed = folder / GFXDD7_PLUGIN_RELATIVE / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal().string();
    }
#endif
    return std::string(GFXDD7_PLUGIN_DIR) + "/" + file;
}

HWND openEngineWindow(int width, int height) {
    // Centred on the desktop in windowed mode.
    const DisplayMode desktop = currentDisplayMode();
    // A desktop of 1024x768 and a window of 800x600 give the position 112, 84. A window wider than
    // the desktop gets a negative x. The mode is read at the call, so the display must be
    // configured first.
    return gfxHost::createWindow((desktop.width - width) / 2, (desktop.height - height) / 2, width, height);
}

void attachRenderer(gfxRenderer* renderer) {
    gfxHost::setRenderer(renderer);
}

void closeEngineWindow() {
    gfxHost::reset();
}

int pumpMessages() {
    return Platform::MessagePump();
}

void setPumpHook(int (*hook)(void*), void* context) {
    gfxHost::setPumpHook(hook, context);
}

bool writeScreenshot(const std::string& path, std::string& error) {
    return gfxHost::writeScreenshot(path.c_str(), &error);
}

bool writePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string& error) {
    return gfxWritePng(path.c_str(), width, height, channels, pixels, width * channels, &error);
}

namespace {

// A width above 0 marks a blank bitmap, which goes by its bare name; a loaded one goes by its
// path. wantAll and refresh both build their names here, so that a lookup matches what was
// registered.
std::string nameOf(const std::string& assetDir, const BitmapEntry& entry) {
    return entry.width > 0 ? std::string(entry.name) : assetDir + "/" + entry.name;
}

} // namespace

HostBitmaps::LoadResult HostBitmaps::wantAll(gfxRenderer& renderer, gfxHostRecovery& host,
                                             const std::string& assetDir, std::string& error) {
    _assetDir = assetDir;
    // One bitmap is made and dropped just to learn whether the renderer gives any; when it does
    // not, nothing is registered and error is left as it was.
    gfxBitmap* probe = renderer.createBitmap();
    if (probe == nullptr) return NoBitmaps;
    delete probe;
    error.clear();
    for (const BitmapEntry& entry : sceneBitmapList()) {
        gfxHostRecovery::Wanted wanted;
        wanted.name = nameOf(assetDir, entry);
        if (entry.width > 0) {
            wanted.width = entry.width;
            wanted.height = entry.height;
        } else {
            if (entry.alphaName != nullptr) wanted.alphaName = assetDir + "/" + entry.alphaName;
            wanted.complementAlpha = kAlphaLayersComplemented;
            // The paths are the bitmaps' names, which a bitmap keeps to reload itself.
            const std::string& longer =
                wanted.alphaName.size() > wanted.name.size() ? wanted.alphaName : wanted.name;
            if (longer.size() >= sizeof(gfxBitmap::_imageName)) {
                error = "the asset path " + longer + " is longer than a bitmap name may be (" +
                        std::to_string(sizeof(gfxBitmap::_imageName) - 1) +
                        " characters): choose a shorter --out";
                return Failed;
            }
        }
        // want stands first in the condition so that it runs for each entry, even once an error is
        // noted; only the first failure is described.
        if (!host.want(wanted) && error.empty())
            error = "cannot " + std::string(entry.width > 0 ? "create the bitmap " : "load the asset ") +
                    wanted.name;
    }
    return Loaded;
}

bool HostBitmaps::refresh(const gfxHostRecovery& host) {
    // A display rebuild replaces the bitmaps, so the old pointers are dropped before anything else
    // and looked up anew; the run does this for every frame it means to draw.
    _scene = SceneBitmaps();
    if (!host.complete()) return false;
    for (const BitmapEntry& entry : sceneBitmapList())
        _scene.bitmap[entry.id] = host.find(nameOf(_assetDir, entry));
    return true;
}

} // namespace demo
