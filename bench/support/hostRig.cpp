#include "hostRig.h"

#include "bitmaps/gfxBitmapDD7.h"
#include "engine/gfxHost.h"
#include "engine/gfxHostCPU.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostImage.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"
#include "engine/gfxHostLog.h"
#include "renderer/gfxRendererDD7.h"
#include "softddControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace bench {

namespace {

// The bitmap's surface, read through the class's own field: the host's interface has no way to it,
// and the benchmark times the stand-in's locks on it apart from the slot that takes them.
struct SurfaceField : gfxBitmapDD7 {
    // Naming the field through the derived class satisfies protected access, while the member
    // pointer still has type gfxBitmapDD7, so it applies to the bitmap without a cast to
    // SurfaceField.
    static IDirectDrawSurface7* of(gfxBitmapDD7* bitmap) { return bitmap->*(&SurfaceField::_surface); }
};

} // namespace

// 565 is the stand-in's default 16-bit layout, so asking for it changes nothing at the other depths.
HostRig::HostRig(Layout layout, int width, int height, bool journal)
    : HostRig(Display{layout == Layout::Rgb555 ? softdd::Layout::Rgb555 : softdd::Layout::Rgb565,
                      depthOf(layout), width, height, false, depthOf(layout), journal}) {}

HostRig::HostRig(const Display& display) {
    gfxHostLog::setTerminal(nullptr, false);
    softdd::reset();
    softdd::setJournalEnabled(display.journal);
    softdd::setLayout(display.layout);
    // Room for the window on the desktop.
    softdd::setDesktopMode(std::max(1024, display.width + 200), std::max(768, display.height + 160),
                           display.desktopBits);
    gfxHost::setWindowSize(display.width, display.height);
    HWND window = gfxHost::createWindow(100, 80, display.width, display.height);
    char path[] = "/tmp/gfxdd7-bench-host-XXXXXX";
    // mkstemp replaces the X characters in path itself, so the name is copied only afterwards.
    // Only the name is needed, hence the immediate close.
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    _settingsPath = path;
    _preferences = new gfxHostPreferences("Graphics", _settingsPath.c_str());
    // Both settings must be in the file before initialize is handed the preferences below.
    WritePrivateProfileStringA("Graphics", "Fullscreen", display.fullscreen ? "1" : "0",
                               _settingsPath.c_str());
    WritePrivateProfileStringA("Graphics", "ColorBits", std::to_string(display.colorBits).c_str(),
                               _settingsPath.c_str());
    _subsystem = CreateGfxSubsystem();
    gfxRenderer* renderer = _subsystem ? _subsystem->_renderer : nullptr;
    // _renderer is set only once initialize succeeds, so ready() reports that result and the
    // destructor never shuts down a renderer that failed to start.
    if (renderer && renderer->initialize(_preferences, window)) _renderer = renderer;
    gfxHost::setRenderer(_renderer);
}

HostRig::~HostRig() {
    // Bitmaps go first, while the renderer and its device still exist. Their order among
    // themselves does not matter: a source holds its own reference on its target's surface.
    for (gfxBitmap* bitmap : _bitmaps)
        delete bitmap;
    if (_renderer) _renderer->shutdown();
    gfxHost::setRenderer(nullptr);
    gfxHostDeleteSubsystem(_subsystem);
    delete _preferences;
    std::remove(_settingsPath.c_str());
    gfxHost::reset();
    softdd::reset();
}

gfxBitmap* HostRig::keep(gfxBitmap* bitmap) {
    // Null is passed through unrecorded, so callers can wrap createBitmap directly. Handing over
    // the same bitmap twice would delete it twice.
    if (bitmap) _bitmaps.push_back(bitmap);
    return bitmap;
}

gfxBitmap* HostRig::bitmapOf(const Plane& pixels, const Plane* layer, bool mmxClass) {
    if (!_renderer) return nullptr;
    const CPUInfo_s saved = g_CPUInfo;
    if (!mmxClass) g_CPUInfo.features &= ~kCPUFeatureMMX;
    gfxBitmap* bitmap = keep(_renderer->createBitmap());
    // Restored before the null check, so a failed creation cannot leave MMX masked for later
    // bitmaps.
    g_CPUInfo = saved;
    if (!bitmap) return nullptr;
    // Both sides must fit in 16 bits. The layer is passed below with these same dimensions and no
    // pitch, so its plane must match them and have no row padding.
    const uint16_t w = static_cast<uint16_t>(pixels.width), h = static_cast<uint16_t>(pixels.height);
    // load makes the surface and attaches the layer; the colours are then written as they are.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    gfxHostImage colour, alpha;
    colour.setPixels(rgba.data(), w, h, 4);
    if (layer) alpha.setPixels(layer->buffer.data(), w, h, 1);
    if (!bitmap->load(&colour, layer ? &alpha : nullptr, "bench", layer ? "bench-layer" : nullptr))
        return nullptr;
    copyIntoBitmap(bitmap, pixels);
    return bitmap;
}

gfxBitmap* HostRig::blankBitmap(int width, int height) {
    if (!_renderer) return nullptr;
    // Kept before create runs, so the rig still deletes the bitmap if create fails.
    gfxBitmap* bitmap = keep(_renderer->createBitmap());
    if (!bitmap || !bitmap->create("bench-target", width, height)) return nullptr;
    return bitmap;
}

void copyIntoBitmap(gfxBitmap* bitmap, const Plane& from) {
    gfxLockInfo info{};
    bitmap->lock(&info);
    // The bitmap's lock leaves info untouched when it fails or there is no surface, so the zeroed
    // bits stay null and there is nothing to unlock.
    if (!info.bits) return;
    // Rows are copied singly because the surface's pitch may exceed the row's bytes. The plane
    // sets the extent, so the bitmap must be at least as large.
    for (int y = 0; y < from.height; ++y)
        std::memcpy(static_cast<uint8_t*>(info.bits) + static_cast<size_t>(y) * info.pitch, from.row(y),
                    static_cast<size_t>(from.width) * from.bytesPerPixel);
    bitmap->unlock();
}

void copyFromBitmap(gfxBitmap* bitmap, Plane& to) {
    gfxLockInfo info{};
    bitmap->lock(&info);
    if (!info.bits) return;
    for (int y = 0; y < to.height; ++y)
        std::memcpy(to.row(y), static_cast<const uint8_t*>(info.bits) + static_cast<size_t>(y) * info.pitch,
                    static_cast<size_t>(to.width) * to.bytesPerPixel);
    bitmap->unlock();
}

gfxBlendJob bitmapMemory(gfxBitmap* bitmap) {
    gfxBlendJob job{};
    gfxLockInfo info{};
    bitmap->lock(&info);
    if (!info.bits) return job;
    job.dst = static_cast<uint8_t*>(info.bits);
    // Source and destination both name the top-left pixel, so a caller can use the bitmap in
    // either role. A failed lock returns the job zeroed.
    job.src = job.dst;
    job.dstPitch = job.srcPitch = info.pitch;
    bitmap->unlock();
    return job;
}

IDirectDrawSurface7* surfaceOf(gfxBitmap* bitmap) {
    // The cast is unchecked, so the bitmap must be a gfxBitmapDD7. No reference is added: the
    // caller must not release the surface.
    return SurfaceField::of(static_cast<gfxBitmapDD7*>(bitmap));
}

// The scene is held by reference and must outlive this object. Any failure returns early with
// _ready still false, even if some frames were already built.
HostContender::HostContender(gfxBlendOp op, Scene& scene, bool mmxClass) : _op(op), _scene(scene) {
    _rig = std::make_unique<HostRig>(scene.layout, 640, 480);
    if (!_rig->ready()) return;
    const bool layered = gfxIsLayered(op);
    for (int f = 0; f < scene.frames; ++f) {
        gfxBitmap* source = _rig->bitmapOf(scene.sources[f], layered ? &scene.layers[f] : nullptr, mmxClass);
        gfxBitmap* target = _rig->blankBitmap(scene.geometry.targetWidth, scene.geometry.targetHeight);
        if (!source || !target) return;
        copyIntoBitmap(target, scene.targets[f]);
        // Must follow bitmapOf, because load ends by pointing the bitmap at the back buffer.
        source->setTarget(target);
        _sources.push_back(source);
        _targets.push_back(target);
        gfxBlendJob job = scene.job(f);
        const gfxBlendJob from = bitmapMemory(source), onto = bitmapMemory(target);
        job.src = from.src;
        job.srcPitch = from.srcPitch;
        // Moves from the surface's corner to the blend's: at x 10, y 4, with 2 bytes per pixel and
        // a pitch of 1280, the offset is 4 * 1280 + 10 * 2 = 5140. The source needs no offset, as
        // draw reads from its 0, 0.
        job.dst = onto.dst + static_cast<size_t>(scene.y) * onto.dstPitch +
                  static_cast<size_t>(scene.x) * scene.info.bytesPerPixel;
        job.dstPitch = onto.dstPitch;
        _jobs.push_back(job);
    }
    _ready = true;
}

void HostContender::draw(int frame) {
    gfxBitmap* b = _sources[frame];
    const int x = _scene.x, y = _scene.y, w = _scene.geometry.width, h = _scene.geometry.height;
    switch (_op) {
    case gfxBlendOp::Alpha:
        b->blitAlpha(x, y, 0, 0, w, h, _scene.alpha);
        break;
    case gfxBlendOp::AlphaLayer:
        b->blitAlphaLayer(x, y, 0, 0, w, h, _scene.alpha);
        break;
    case gfxBlendOp::Tinted:
        b->blitTinted(x, y, 0, 0, w, h, _scene.tint, _scene.alpha);
        break;
    // Every operation not named above is drawn as tinted with a layer.
    default:
        b->blitTintedAlphaLayer(x, y, 0, 0, w, h, _scene.tint, _scene.alpha);
        break;
    }
}

void HostContender::pullTarget(int frame) {
    copyIntoBitmap(_targets[frame], _scene.targets[frame]);
}

void HostContender::pushTarget(int frame) {
    // Overwrites the scene's own target plane, so a later pullTarget starts from these pixels and
    // not from the earlier ones.
    copyFromBitmap(_targets[frame], _scene.targets[frame]);
}

} // namespace bench
