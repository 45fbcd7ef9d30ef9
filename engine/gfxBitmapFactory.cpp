// The host's owner of bitmaps. Each entry remembers how its bitmap came to be, so that after a
// display rebuild it can be made again the same way for the new pixel format.
#include "engine/gfxHostFramework.h"

#include "engine/gfxHostImage.h"
#include "engine/gfxHostRegistry.h"
#include "host/qoLogger.h"

#include <cstring>
#include <string>
#include <vector>

struct gfxHostBitmapFactory::Impl {
    enum class Origin { Renderer, Blank, Loaded };
    struct Entry {
        gfxBitmap* bitmap;
        Origin origin;
        std::string name;      // look-up name: the image path, or the blank bitmap's name
        std::string alphaName; // loaded bitmaps only
        bool complementAlpha;  // loaded bitmaps only: the alpha file holds opacity
        int width;             // blank bitmaps only
        int height;
        bool failed; // the last attempt to restore it did not succeed
    };

    gfxRenderer* renderer = nullptr;
    std::vector<Entry> entries;

    gfxBitmap* make() { return renderer ? renderer->createBitmap() : nullptr; }

    static bool load(gfxBitmap* bitmap, const char* imagePath, const char* alphaPath, bool complementAlpha) {
        gfxHostImage image, alphaImage;
        alphaImage._complement = complementAlpha;
        if (!image.loadImage(imagePath) || (alphaPath && !alphaImage.loadImage(alphaPath))) return false;
        return bitmap->load(&image, alphaPath ? &alphaImage : nullptr, imagePath, alphaPath) != 0;
    }

    // Makes the entry's bitmap again on its new object; false when it could not.
    static bool restore(Entry& entry, gfxBitmap* previous) {
        gfxBitmap* bitmap = entry.bitmap;
        if (entry.origin == Origin::Blank)
            return bitmap->create(entry.name.c_str(), entry.width, entry.height) != 0;
        if (!previous) {
            // An earlier recreate left no object to take the names from.
            if (entry.origin == Origin::Renderer) return true;
            return load(bitmap, entry.name.c_str(),
                        entry.alphaName.empty() ? nullptr : entry.alphaName.c_str(), entry.complementAlpha);
        }
        bitmap->clone(previous);
        if (bitmap->_imageName[0] == '\0') return entry.origin == Origin::Renderer;
        gfxHostImage image, alphaImage;
        alphaImage._complement = entry.complementAlpha;
        return bitmap->reload(&image, &alphaImage) != 0;
    }
};

namespace {
GFX_HOST_REGISTRY(factories)
} // namespace

gfxHostBitmapFactory::gfxHostBitmapFactory() : _impl(new Impl()) {
    factories().add(static_cast<gfxBitmapFactory*>(this), this);
}

gfxHostBitmapFactory::gfxHostBitmapFactory(gfxRenderer* renderer) : gfxHostBitmapFactory() {
    _impl->renderer = renderer;
}

gfxHostBitmapFactory::~gfxHostBitmapFactory() {
    factories().remove(static_cast<gfxBitmapFactory*>(this));
    destroyAll();
    delete _impl;
}

gfxHostBitmapFactory* gfxHostBitmapFactory::of(const gfxBitmapFactory* factory) {
    return static_cast<gfxHostBitmapFactory*>(factories().find(factory));
}

// The boundary's member, which a plug-in calls by name: the host's own factory does the work; a
// factory the host did not make has nothing to reset.
int gfxBitmapFactory::resetBitmaps() {
    gfxHostBitmapFactory* host = gfxHostBitmapFactory::of(this);
    return host ? host->resetBitmaps() : 0;
}

int gfxHostBitmapFactory::resetBitmaps() {
    int count = 0;
    for (Impl::Entry& entry : _impl->entries) {
        if (!entry.bitmap) continue;
        entry.bitmap->unload();
        ++count;
    }
    return count;
}

void gfxHostBitmapFactory::setRenderer(gfxRenderer* renderer) {
    _impl->renderer = renderer;
}

gfxRenderer* gfxHostBitmapFactory::renderer() const {
    return _impl->renderer;
}

gfxBitmap* gfxHostBitmapFactory::createBitmap() {
    gfxBitmap* bitmap = _impl->make();
    if (bitmap)
        _impl->entries.push_back(
            {bitmap, Impl::Origin::Renderer, std::string(), std::string(), false, 0, 0, false});
    return bitmap;
}

gfxBitmap* gfxHostBitmapFactory::createBlank(const char* name, int width, int height) {
    if (!name) name = "";
    gfxBitmap* bitmap = _impl->make();
    if (!bitmap || !bitmap->create(name, width, height)) {
        qoLogger::log(2, "^CFF0000gfxBitmapFactory^c: cannot create bitmap %s (%dx%d)\n", name, width,
                      height);
        delete bitmap;
        return nullptr;
    }
    _impl->entries.push_back({bitmap, Impl::Origin::Blank, name, std::string(), false, width, height, false});
    return bitmap;
}

gfxBitmap* gfxHostBitmapFactory::loadBitmap(const char* imagePath, const char* alphaPath,
                                            bool complementAlpha) {
    if (!imagePath || !*imagePath || std::strlen(imagePath) >= sizeof(gfxBitmap::_imageName) ||
        (alphaPath && std::strlen(alphaPath) >= sizeof(gfxBitmap::_imageName))) {
        qoLogger::log(2, "^CFF0000gfxBitmapFactory^c: bitmap names must be 1 to %d characters\n",
                      static_cast<int>(sizeof(gfxBitmap::_imageName) - 1));
        return nullptr;
    }
    if (alphaPath && !*alphaPath) alphaPath = nullptr;
    gfxBitmap* bitmap = _impl->make();
    if (!bitmap || !Impl::load(bitmap, imagePath, alphaPath, complementAlpha)) {
        qoLogger::log(2, "^CFF0000gfxBitmapFactory^c: cannot load bitmap %s%s%s\n", imagePath,
                      alphaPath ? " with alpha " : "", alphaPath ? alphaPath : "");
        delete bitmap;
        return nullptr;
    }
    _impl->entries.push_back(
        {bitmap, Impl::Origin::Loaded, imagePath, alphaPath ? alphaPath : "", complementAlpha, 0, 0, false});
    return bitmap;
}

int gfxHostBitmapFactory::recreateBitmaps() {
    int failures = 0;
    for (Impl::Entry& entry : _impl->entries) {
        gfxBitmap* previous = entry.bitmap;
        entry.bitmap = _impl->make();
        const bool restored = entry.bitmap && Impl::restore(entry, previous);
        // The new object has copied what it needs: the old one goes only now.
        delete previous;
        entry.failed = !restored;
        if (restored) continue;
        ++failures;
        qoLogger::log(2, "^CFF0000gfxBitmapFactory^c: cannot recreate bitmap %s\n",
                      entry.name.empty() ? "(unnamed)" : entry.name.c_str());
    }
    return failures;
}

int gfxHostBitmapFactory::restoreFailedBitmaps() {
    int failures = 0;
    for (Impl::Entry& entry : _impl->entries) {
        if (!entry.failed) continue;
        if (!entry.bitmap) entry.bitmap = _impl->make();
        // The object keeps its names when only its surface or layer could not be made.
        entry.failed = !entry.bitmap || !Impl::restore(entry, nullptr);
        if (!entry.failed) continue;
        ++failures;
        qoLogger::log(2, "^CFF0000gfxBitmapFactory^c: cannot restore bitmap %s\n",
                      entry.name.empty() ? "(unnamed)" : entry.name.c_str());
    }
    return failures;
}

bool gfxHostBitmapFactory::destroyBitmap(gfxBitmap* bitmap) {
    if (!bitmap) return false;
    for (auto it = _impl->entries.begin(); it != _impl->entries.end(); ++it) {
        if (it->bitmap != bitmap) continue;
        _impl->entries.erase(it);
        delete bitmap;
        return true;
    }
    return false;
}

void gfxHostBitmapFactory::destroyAll() {
    std::vector<Impl::Entry> entries;
    entries.swap(_impl->entries);
    for (Impl::Entry& entry : entries)
        delete entry.bitmap;
}

gfxBitmap* gfxHostBitmapFactory::find(const char* name) const {
    if (!name) return nullptr;
    for (const Impl::Entry& entry : _impl->entries) {
        if (!entry.bitmap) continue;
        const char* own =
            entry.origin == Impl::Origin::Renderer ? entry.bitmap->_imageName : entry.name.c_str();
        if (std::strcmp(own, name) == 0) return entry.bitmap;
    }
    return nullptr;
}

std::size_t gfxHostBitmapFactory::count() const {
    return _impl->entries.size();
}

gfxBitmap* gfxHostBitmapFactory::at(std::size_t index) const {
    return index < _impl->entries.size() ? _impl->entries[index].bitmap : nullptr;
}
