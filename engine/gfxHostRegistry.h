// The reference host's side tables: what the host keeps about an object of a host class beyond the
// members the boundary declares. The boundary's classes carry only what a plug-in relies on, so the
// host's own state lives here, keyed by the object's address: either a derived host object found
// from its base (the memory manager, images, the bitmap factory), or a record the base's own
// constructor makes and its destructor drops (renderer and bitmap bookkeeping).
//
// An address is in a table from the moment its owner adds it until the owner removes it, so a
// base object that the host did not make is never mistaken for one of its own. Internal to the
// engine; safe to use from several threads.
#pragma once

#include <mutex>
#include <unordered_map>

class gfxHostRegistry {
public:
    void add(const void* key, void* value) {
        std::lock_guard<std::mutex> lock(_mutex);
        _entries[key] = value;
    }
    // The value that was stored for key, now forgotten; null when there was none.
    void* remove(const void* key) {
        std::lock_guard<std::mutex> lock(_mutex);
        auto entry = _entries.find(key);
        if (entry == _entries.end()) return nullptr;
        void* value = entry->second;
        _entries.erase(entry);
        return value;
    }
    void* find(const void* key) const {
        std::lock_guard<std::mutex> lock(_mutex);
        auto entry = _entries.find(key);
        return entry == _entries.end() ? nullptr : entry->second;
    }

private:
    mutable std::mutex _mutex;
    std::unordered_map<const void*, void*> _entries;
};

// One table per use, never destroyed: objects may still be released by static destructors of
// other libraries after this library's own statics are gone.
#define GFX_HOST_REGISTRY(name)                                                                              \
    gfxHostRegistry& name() {                                                                                \
        static gfxHostRegistry* table = new gfxHostRegistry();                                               \
        return *table;                                                                                       \
    }
