#include "engine/gfxHostRecovery.h"

#include "engine/gfxHost.h"
#include "engine/gfxHostFramework.h"
#include "files/gfxFile.h"
#include "host/gfxBitmap.h"
#include "host/gfxRenderer.h"

#include <windows.h>

#include <memory>

namespace {

const char* modeName(bool fullscreen) {
    return fullscreen ? "full screen" : "windowed";
}

// The file part of a path, which names a bitmap's steps.
std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

gfxHostRecovery::Observer::~Observer() = default;
void gfxHostRecovery::Observer::stepBegins(const std::string&) {}
void gfxHostRecovery::Observer::stepEnded(const std::string&, bool) {}
void gfxHostRecovery::Observer::note(const std::string&) {}

struct gfxHostRecovery::Impl {
    struct Wish {
        Wanted bitmap;
        bool made; // once made, the factory keeps it and recreates it with every rebuild
    };

    gfxRenderer& renderer;
    HWND window;
    gfxHostPreferences& preferences;
    Observer fallback;
    Observer& observer;
    gfxHostBitmapFactory factory;
    std::vector<Wish> wishes;
    bool restorePending = false; // the factory's last recreation or restoration left some unmade
    bool fullscreen = false;
    bool lockNoted = false; // the user has heard why the settings lock is missing
    std::string error;

    Impl(gfxRenderer& r, HWND w, gfxHostPreferences& p, Observer* o)
        : renderer(r), window(w), preferences(p), observer(o ? *o : fallback), factory(&r) {}

    template <class Action> bool step(const std::string& name, Action&& action) {
        observer.stepBegins(name);
        const bool succeeded = action();
        observer.stepEnded(name, succeeded);
        return succeeded;
    }

    std::string settingsPath() const { return preferences.settingsPath(); }

    // The settings lock for one step; null with `error` set when the step may not go on.
    std::unique_ptr<gfxFile::Lock> lockSettings(bool required) {
        const std::string path = settingsPath();
        const size_t slash = path.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        auto lock = std::make_unique<gfxFile::Lock>(folder + "." + fileName(path) + ".lock", path);
        if (lock->held()) return lock;
        if (lock->folderClosed() || !required) {
            if (!lockNoted)
                observer.note("going on without the settings lock (" + lock->error() +
                              (lock->folderClosed() ? "; the folder takes no writes" : "") + ")");
            lockNoted = true;
            return lock;
        }
        error = "the settings file '" + path + "' cannot be locked: " + lock->error();
        return nullptr;
    }

    bool writeFullscreen(bool on) {
        SetLastError(0);
        return WritePrivateProfileStringA(preferences.sectionName(), "Fullscreen", on ? "1" : "0",
                                          preferences.settingsPath()) != FALSE;
    }

    // Why the last settings write failed, as far as the system says.
    void settingsWriteFailed() {
        error = "cannot write the settings file '" + settingsPath() + "'";
        if (GetLastError() == ERROR_FILE_TOO_LARGE) error += ": it is too large for a settings file";
        if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) error += ": out of memory";
        if (GetLastError() == ERROR_LOCK_VIOLATION) error += ": another program keeps it locked";
    }

    // The mode in force after a start-up or a followed display change. The renderer tells the host
    // what it built (Platform::SetVideoInfo, at the end of those mode switches, with the Fullscreen
    // setting as it read it): that is the answer, also when its own read of the setting was refused
    // and it built the other mode than the file says. Without that report, the setting as the
    // renderer left it; a refused read answers its default, which no setting the renderer writes
    // has: it is read once more, and when that is refused too, the host keeps what it knew.
    void readMode() {
        const gfxHost::VideoInfo reported = gfxHost::videoInfo();
        if (reported.set) {
            fullscreen = reported.fullscreen;
            return;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int value = static_cast<int>(GetPrivateProfileIntA(preferences.sectionName(), "Fullscreen",
                                                                     -1, preferences.settingsPath()));
            if (value == -1) continue;
            fullscreen = value != 0;
            return;
        }
    }

    void recreate(const std::string& name) {
        restorePending = !step(name, [&] { return factory.recreateBitmaps() == 0; });
    }

    bool make(const Wanted& bitmap) {
        if (bitmap.width > 0)
            return factory.createBlank(bitmap.name.c_str(), bitmap.width, bitmap.height) != nullptr;
        return factory.loadBitmap(bitmap.name.c_str(),
                                  bitmap.alphaName.empty() ? nullptr : bitmap.alphaName.c_str(),
                                  bitmap.complementAlpha) != nullptr;
    }

    void restoreMissing() {
        if (restorePending)
            restorePending =
                !step("restore bitmaps (again)", [&] { return factory.restoreFailedBitmaps() == 0; });
        for (Wish& wish : wishes)
            if (!wish.made)
                wish.made = step("make " + fileName(wish.bitmap.name) + " (again)",
                                 [&] { return make(wish.bitmap); });
    }
};

gfxSubsystem* gfxHostRecovery::createSubsystem(gfxSubsystem* (*create)()) {
    if (!create) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        gfxSubsystem* subsystem = create();
        if (subsystem && subsystem->_renderer) return subsystem;
        gfxHostDeleteSubsystem(subsystem);
    }
    return nullptr;
}

gfxHostRecovery::gfxHostRecovery(gfxRenderer& renderer, HWND window, gfxHostPreferences& preferences,
                                 Observer* observer)
    : _impl(std::make_unique<Impl>(renderer, window, preferences, observer)) {}

gfxHostRecovery::~gfxHostRecovery() = default;

bool gfxHostRecovery::start(int fullscreen) {
    Impl& s = *_impl;
    s.error.clear();
    // From the host's write of the setting to its reading back what start-up chose, no other
    // program on the same settings file may change it.
    const std::unique_ptr<gfxFile::Lock> lock = s.lockSettings(true);
    if (!lock) return false;
    if (fullscreen >= 0) {
        s.fullscreen = fullscreen != 0;
        const auto write = [&] { return s.writeFullscreen(fullscreen != 0); };
        if (!s.step("write the Fullscreen setting", write) &&
            !s.step("write the Fullscreen setting (retry)", write)) {
            s.settingsWriteFailed();
            return false;
        }
    }
    const auto initialize = [&] { return s.renderer.initialize(&s.preferences, s.window) == 1; };
    if (!s.step("start-up", initialize)) {
        // What the first try made part-way goes before the second.
        s.renderer.shutdown();
        if (!s.step("start-up (retry)", initialize)) {
            s.error = "the renderer did not start (initialize returned 0)";
            return false;
        }
    }
    // Start-up may have chosen another mode than the one asked for; the setting says which.
    s.readMode();
    return true;
}

bool gfxHostRecovery::inFullscreen() const {
    return _impl->fullscreen;
}

bool gfxHostRecovery::switchTo(bool fullscreen) {
    Impl& s = *_impl;
    s.error.clear();
    // Another program on the same settings file may have had the last rebuild choose this mode, or
    // the renderer may have built it on a refused read of the setting: nothing to switch, but the
    // file is made to say the mode in force, so that the next rebuild keeps it.
    if (fullscreen == s.fullscreen) {
        const std::unique_ptr<gfxFile::Lock> lock = s.lockSettings(true);
        if (lock) s.writeFullscreen(fullscreen);
        return true;
    }
    const std::string name = std::string("switch to ") + modeName(fullscreen);
    bool switched = false;
    {
        const std::unique_ptr<gfxFile::Lock> lock = s.lockSettings(true);
        if (!lock) return false;
        bool written = false;
        const auto attempt = [&] {
            written = s.writeFullscreen(fullscreen);
            return written && s.renderer.setFullscreen(s.window, &s.factory) == 1;
        };
        switched = s.step(name, attempt) || s.step(name + " (retry)", attempt);
        if (switched) {
            s.fullscreen = fullscreen;
        } else {
            if (written)
                s.error =
                    std::string("setFullscreen refused or failed the switch to ") + modeName(fullscreen);
            else
                s.settingsWriteFailed();
            // Back to the mode in force, so that the next rebuild (after an outside change) does
            // not try the refused mode again.
            s.writeFullscreen(s.fullscreen);
        }
    }
    // After a failure part-way the renderer has reset the bitmaps: made anew either way.
    s.recreate("recreate bitmaps after the " + name);
    return switched;
}

bool gfxHostRecovery::want(const Wanted& bitmap) {
    Impl& s = *_impl;
    s.wishes.push_back({bitmap, false});
    Impl::Wish& wish = s.wishes.back();
    wish.made = s.step("make " + fileName(bitmap.name), [&] { return s.make(wish.bitmap); });
    return wish.made;
}

bool gfxHostRecovery::prepareFrame() {
    Impl& s = *_impl;
    bool followed = false;
    {
        // The renderer's rebuild reads and writes the settings: not while another program's step
        // runs, but followed whatever becomes of the lock, since the display has changed.
        const std::unique_ptr<gfxFile::Lock> lock = s.lockSettings(false);
        followed = s.renderer.extDisplayChanged(&s.factory);
        // A rebuild that failed leaves the change recorded: asked once more at once, so that the
        // frame has a chain to present on. Without a change recorded the call does nothing.
        if (followed) s.renderer.extDisplayChanged(&s.factory);
        // The rebuild may have chosen the other mode.
        if (followed) s.readMode();
    }
    if (followed) s.recreate("recreate bitmaps after the outside change");
    s.restoreMissing();
    return followed;
}

gfxBitmap* gfxHostRecovery::find(const std::string& name) const {
    return _impl->factory.find(name.c_str());
}

std::vector<std::string> gfxHostRecovery::missing() const {
    const Impl& s = *_impl;
    std::vector<std::string> lost;
    for (const Impl::Wish& wish : s.wishes) {
        const gfxBitmap* bitmap = find(wish.bitmap.name);
        if (!bitmap)
            lost.push_back(fileName(wish.bitmap.name));
        else if (!wish.bitmap.alphaName.empty() && !bitmap->_alphaLayer)
            lost.push_back("the alpha layer of " + fileName(wish.bitmap.name));
    }
    if (s.restorePending) lost.push_back("bitmaps the factory could not restore");
    return lost;
}

bool gfxHostRecovery::complete() const {
    return missing().empty();
}

void gfxHostRecovery::deleteBitmaps() {
    Impl& s = *_impl;
    s.factory.destroyAll();
    // A host that starts again wants them made anew.
    for (Impl::Wish& wish : s.wishes)
        wish.made = false;
    s.restorePending = false;
}

gfxHostBitmapFactory& gfxHostRecovery::factory() {
    return _impl->factory;
}

const std::string& gfxHostRecovery::error() const {
    return _impl->error;
}
