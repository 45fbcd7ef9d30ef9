// Every object of the stand-in by its interface address, their reference counts, and the counts
// the control API reports.
#include "system.h"

namespace softdd {

void registerObject(const void* iface, ObjectBase* object) {
    sys().objects[iface] = object;
}
void unregisterObject(const void* iface) {
    sys().objects.erase(iface);
}

// Looks the pointer up by address without reading through it, so a null or unknown pointer gives
// null. Objects marked forgotten are still found, and callers that care must check that flag
// themselves.
ObjectBase* findObject(const void* iface) {
    if (!iface) return nullptr;
    auto it = sys().objects.find(iface);
    return it == sys().objects.end() ? nullptr : it->second;
}

// The kind is tested before the downcast, because one table holds DirectDraw objects, surfaces and
// clippers; the address of another kind gives null, as an unknown one does.
Surface* findSurface(const void* iface) {
    ObjectBase* o = findObject(iface);
    return o && o->kind == Kind::Surface ? static_cast<Surface*>(o) : nullptr;
}

Clipper* findClipper(const void* iface) {
    ObjectBase* o = findObject(iface);
    return o && o->kind == Kind::Clipper ? static_cast<Clipper*>(o) : nullptr;
}

// ---- reference counting ------------------------------------------------------------------------

void retain(ObjectBase* object) {
    ++object->refs;
}

// Destroys the object at the step from 1 to 0; a count already at 0 stays there and destroys
// nothing again. The object may be deleted on return, so callers must not touch it afterwards.
void dropReference(ObjectBase* object) {
    if (object->refs == 0 || --object->refs != 0) return;
    switch (object->kind) {
    case Kind::DirectDraw:
        static_cast<DirectDraw*>(object)->destroy();
        break;
    case Kind::Surface: {
        Surface* surface = static_cast<Surface*>(object);
        // An implicit back buffer may sit at zero references and still live: its front buffer
        // destroys it, and GetAttachedSurface can raise its count again.
        if (surface->role != Surface::Role::ChainBack) surface->destroy();
        break;
    }
    case Kind::Clipper:
        static_cast<Clipper*>(object)->destroy();
        break;
    }
}

ULONG journaledAddRef(ObjectBase* object, const void* iface) {
    Call call(Method::AddRef, iface);
    HRESULT unused;
    call.scripted(unused); // consumes a failCall aimed at this call; counting goes on regardless
    retain(object);
    return static_cast<ULONG>(call.finish(static_cast<HRESULT>(object->refs)));
}

ULONG journaledRelease(ObjectBase* object, const void* iface) {
    Call call(Method::Release, iface);
    HRESULT unused;
    call.scripted(unused);
    // Worked out beforehand, since dropReference may delete the object: a count of 3 gives 2, and
    // 0 stays 0 instead of wrapping.
    ULONG after = object->refs ? object->refs - 1 : 0;
    dropReference(object);
    call.finish(static_cast<HRESULT>(after));
    return after;
}

// own is the one interface besides IUnknown that the object answers to; null leaves IUnknown
// alone. Both give back the same iface pointer with a reference added. A scripted result returns
// before out is looked at, so *out then keeps its old value.
HRESULT queryInterface(ObjectBase* object, IUnknown* iface, const IID* own, REFIID iid, LPVOID* out) {
    Call call(Method::QueryInterface, iface);
    if (std::optional<HRESULT> scripted = call.scriptedResult()) return *scripted;
    if (!out) return call.finish(E_POINTER);
    *out = nullptr;
    if (object->forgotten) return call.finish(DDERR_INVALIDOBJECT);
    if (iid != IID_IUnknown && (!own || iid != *own)) return call.finish(E_NOINTERFACE);
    retain(object);
    *out = iface;
    return call.finish(S_OK);
}

LiveCounts liveObjects() {
    LiveCounts counts;
    for (const auto& entry : sys().objects) {
        const ObjectBase* o = entry.second;
        if (o->forgotten) continue;
        switch (o->kind) {
        case Kind::DirectDraw:
            ++counts.directDraw;
            break;
        case Kind::Surface:
            ++counts.surfaces;
            break;
        case Kind::Clipper:
            ++counts.clippers;
            break;
        }
    }
    return counts;
}

ULONG refCount(const IUnknown* object) {
    ObjectBase* o = findObject(object);
    return o ? o->refs : 0;
}

bool surfaceLost(const IDirectDrawSurface7* surface) {
    Surface* s = findSurface(surface);
    return s && s->lost;
}

bool surfaceLocked(const IDirectDrawSurface7* surface) {
    Surface* s = findSurface(surface);
    return s && s->locked;
}

DWORD cooperativeFlags(const IDirectDraw7* directDraw) {
    ObjectBase* o = findObject(directDraw);
    if (!o || o->kind != Kind::DirectDraw || o->forgotten) return 0;
    return static_cast<DirectDraw*>(o)->coopFlags;
}

} // namespace softdd
