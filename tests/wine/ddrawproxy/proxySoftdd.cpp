// The proxy's face on the stand-in: a library preloaded into the stand-in's demo (LD_PRELOAD) whose
// DirectDrawEnumerateExA and DirectDrawCreateEx come before the stand-in's, handing the plug-in
// wrappers that number, fail and log every call through the same core (proxyCore.c) as the ddraw.dll
// under Wine does, so that a fault at call k strikes the same operation on both displays.
#include "proxyCore.h"

#include "ddraw.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Numbered, perhaps failed (interface out-arguments cleared, as a failing call leaves them) and
// logged; `forward` makes the real call.
template <typename Forward> HRESULT call(const char* name, void* out, Forward forward) {
    unsigned long k = 0;
    int32_t code = 0;
    // Passing 1 allows the core to fail this call. With GFXDDPROXY_FAIL_AT=5 and no method filter,
    // the call given k = 5 takes this branch and `forward` never runs.
    if (px_enter(name, 1, &k, &code)) {
        // Null for calls that hand out no object. On a forwarded call the slot is left to the real
        // implementation, even when that one fails.
        if (out) *static_cast<void**>(out) = nullptr;
        px_leave(k, name, code, 1);
        return code;
    }
    // The lambda gets k so that Blt and Flip can remember which call was the present and log it
    // once this call's own line is written.
    const HRESULT hr = forward(k);
    px_leave(k, name, hr, 0);
    return hr;
}

// The counterpart of call() for AddRef and Release: failable is 0, so px_enter only numbers the
// call and its answer can be ignored. The reference count is logged where a result code would
// stand: a Release that leaves 1 logs 0x00000001.
template <typename Forward> ULONG count(const char* name, Forward forward) {
    unsigned long k = 0;
    int32_t code = 0;
    px_enter(name, 0, &k, &code);
    const ULONG n = forward();
    px_leave(k, name, static_cast<int32_t>(n), 0);
    return n;
}

// The wrapper of a real object of the interface, with QueryInterface, AddRef and Release forwarded.
template <class Interface> class Wrapper : public Interface {
public:
    // Takes no reference of its own: the one the real object was handed out with passes to the
    // caller, who gives it back through Release.
    explicit Wrapper(Interface* r) : real(r) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, LPVOID* object) override {
        return call("QueryInterface", object,
                    [&](unsigned long) { return real->QueryInterface(iid, object); });
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return count("AddRef", [&] { return real->AddRef(); });
    }
    // The wrapper outlives the real object: a count of 0 neither deletes it nor takes it out of
    // the maps below.
    ULONG STDMETHODCALLTYPE Release() override {
        return count("Release", [&] { return real->Release(); });
    }
    // Public because the unwrap functions read it from outside the class.
    Interface* real;
};

class Surface;
class Clipper;
Surface* wrapSurface(IDirectDrawSurface7* real);
Clipper* wrapClipper(IDirectDrawClipper* real);
// Wrappers must be turned back into real objects before they are passed on, since the real
// implementation knows only its own. Both overloads downcast unchecked, so a non-null argument
// must be a wrapper made here.
IDirectDrawSurface7* unwrap(IDirectDrawSurface7* surface);
IDirectDrawClipper* unwrap(IDirectDrawClipper* clipper);

class Clipper final : public Wrapper<IDirectDrawClipper> {
public:
    using Wrapper::Wrapper;
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) override {
        return call("SetHWnd", nullptr, [&](unsigned long) { return real->SetHWnd(flags, window); });
    }
};

class Surface final : public Wrapper<IDirectDrawSurface7> {
public:
    using Wrapper::Wrapper;
    // A blit into the primary is a windowed present; one into the flip chain's back buffer is the
    // picture the next flip shows.
    HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect,
                                  DWORD flags, LPDDBLTFX fx) override {
        // 0 means no present; it can't be mistaken for a call, as the core numbers from 1.
        unsigned long presentAt = 0;
        uint64_t digest = 0;
        unsigned w = 0, h = 0, b = 0;
        const HRESULT hr = call("Blt", nullptr, [&](unsigned long k) {
            const HRESULT r = real->Blt(destRect, unwrap(source), sourceRect, flags, fx);
            // A blit without a source, such as a colour fill, has no picture to digest, and blits
            // into other surfaces show nothing by themselves.
            if (r == DD_OK && source && (primary || chainBack)) {
                // The digest covers the whole source surface, whatever sourceRect, destRect or
                // scaling say. It reads through the real object, so it uses up no call number and
                // k stays in step.
                digest = static_cast<Surface*>(source)->picture(w, h, b);
                if (primary)
                    presentAt = k;
                else {
                    // Held until Flip logs it; a later blit into the same back buffer overwrites
                    // it, so the last one counts.
                    pending = digest;
                    pendingSize[0] = w, pendingSize[1] = h, pendingSize[2] = b;
                }
            }
            return r;
        });
        // After call() has returned, so that the "present k" line follows the "k Blt" line.
        if (presentAt) px_present(presentAt, digest, w, h, b);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, LPRECT sourceRect,
                                      DWORD trans) override {
        return call("BltFast", nullptr,
                    [&](unsigned long) { return real->BltFast(x, y, unwrap(source), sourceRect, trans); });
    }
    // Defined further down, as this and GetAttachedSurface walk the map of all wrappers.
    HRESULT STDMETHODCALLTYPE Flip(IDirectDrawSurface7* target, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** attached) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override {
        return call("GetSurfaceDesc", nullptr, [&](unsigned long) { return real->GetSurfaceDesc(desc); });
    }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override {
        return call("Lock", nullptr, [&](unsigned long) { return real->Lock(rect, desc, flags, event); });
    }
    HRESULT STDMETHODCALLTYPE Restore() override {
        return call("Restore", nullptr, [&](unsigned long) { return real->Restore(); });
    }
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override {
        return call("SetClipper", nullptr, [&](unsigned long) { return real->SetClipper(unwrap(clipper)); });
    }
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) override {
        return call("Unlock", nullptr, [&](unsigned long) { return real->Unlock(rect); });
    }

    // The picture the surface holds, read through the real object (neither numbered nor failed).
    uint64_t picture(unsigned& w, unsigned& h, unsigned& b) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        // DirectDraw tells the structure's version by its size, so this must be set before Lock.
        desc.dwSize = sizeof desc;
        w = h = b = 0;
        // A surface that can't be locked gives digest 0 with size 0x0x0, and the blit's own result
        // is not affected.
        if (real->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr) != DD_OK) return 0;
        uint64_t digest = 0;
        if (desc.lpSurface) {
            w = desc.dwWidth, h = desc.dwHeight, b = desc.ddpfPixelFormat.dwRGBBitCount;
            // Bits are rounded up to whole bytes: 15 and 16 bits give 2, 24 gives 3, 32 gives 4.
            digest =
                px_digest(static_cast<const unsigned char*>(desc.lpSurface), desc.lPitch, w, h, (b + 7) / 8);
        }
        real->Unlock(nullptr);
        return digest;
    }

    // Set by CreateSurface from the caps asked for; chainBack is set by GetAttachedSurface when
    // asked of a primary.
    bool primary = false;
    bool chainBack = false;
    uint64_t pending = 0;
    unsigned pendingSize[3] = {0, 0, 0};
};

std::map<void*, Surface*>& surfaces() {
    static std::map<void*, Surface*> m;
    return m;
}
std::map<void*, Clipper*>& clippers() {
    static std::map<void*, Clipper*> m;
    return m;
}

// One wrapper per real object, never freed (a run makes a few dozen).
Surface* wrapSurface(IDirectDrawSurface7* real) {
    if (!real) return nullptr;
    // The lookup inserts a null entry for an address not seen before, and the reference fills it
    // in place. The same real object thus always gets the same wrapper, which keeps its flags and
    // pending picture and lets Flip compare wrappers by address.
    Surface*& w = surfaces()[real];
    if (!w) w = new Surface(real);
    return w;
}
Clipper* wrapClipper(IDirectDrawClipper* real) {
    if (!real) return nullptr;
    Clipper*& w = clippers()[real];
    if (!w) w = new Clipper(real);
    return w;
}
IDirectDrawSurface7* unwrap(IDirectDrawSurface7* surface) {
    return surface ? static_cast<Surface*>(surface)->real : nullptr;
}
IDirectDrawClipper* unwrap(IDirectDrawClipper* clipper) {
    return clipper ? static_cast<Clipper*>(clipper)->real : nullptr;
}

HRESULT STDMETHODCALLTYPE Surface::Flip(IDirectDrawSurface7* target, DWORD flags) {
    unsigned long presentAt = 0;
    const HRESULT hr = call("Flip", nullptr, [&](unsigned long k) {
        const HRESULT r = real->Flip(unwrap(target), flags);
        // Only a successful flip of the primary puts a picture on the screen.
        if (r == DD_OK && primary) presentAt = k;
        return r;
    });
    if (presentAt) {
        const Surface* back = nullptr;
        // Without a target the chain's marked back buffer is taken; with one, the target must be
        // that buffer.
        for (const auto& entry : surfaces())
            if (entry.second->chainBack && (!target || entry.second == target)) back = entry.second;
        // A flip with no known back buffer is still logged, with digest 0 and size 0x0x0, so the
        // count of presents stays right.
        if (back)
            px_present(presentAt, back->pending, back->pendingSize[0], back->pendingSize[1],
                       back->pendingSize[2]);
        else
            px_present(presentAt, 0, 0, 0, 0);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE Surface::GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** attached) {
    return call("GetAttachedSurface", attached, [&](unsigned long) {
        const HRESULT r = real->GetAttachedSurface(caps, attached);
        if (r == DD_OK && attached && *attached) {
            Surface* w = wrapSurface(*attached);
            // Only one chain is alive at a time: the back buffer of an earlier one is one no more.
            for (auto& entry : surfaces())
                if (entry.second != w) entry.second->chainBack = false;
            // Only a surface attached to the primary is a back buffer that a flip shows.
            w->chainBack = primary;
            // The wrapper may have served an earlier primary at the same address.
            w->primary = false;
            *attached = w;
        }
        return r;
    });
}

class DirectDraw final : public Wrapper<IDirectDraw7> {
public:
    using Wrapper::Wrapper;
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper,
                                            IUnknown* outer) override {
        return call("CreateClipper", clipper, [&](unsigned long) {
            const HRESULT r = real->CreateClipper(flags, clipper, outer);
            if (r == DD_OK && clipper) *clipper = wrapClipper(*clipper);
            return r;
        });
    }
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                            IUnknown* outer) override {
        return call("CreateSurface", surface, [&](unsigned long) {
            const HRESULT r = real->CreateSurface(desc, surface, outer);
            if (r == DD_OK && surface && *surface) {
                Surface* w = wrapSurface(*surface);
                // Both flags are set on every creation, not just for a primary: a new surface at a
                // freed one's address gets the old wrapper, whose flags would otherwise linger.
                w->primary = desc && (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0;
                w->chainBack = false;
                *surface = w;
            }
            return r;
        });
    }
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context,
                                               LPDDENUMMODESCALLBACK2 callback) override {
        // One number however often the callback runs. The line is written when the enumeration
        // ends, so wrapped calls made from the callback have higher numbers but appear before it.
        return call("EnumDisplayModes", nullptr,
                    [&](unsigned long) { return real->EnumDisplayModes(flags, desc, context, callback); });
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driverCaps, LPDDCAPS helCaps) override {
        return call("GetCaps", nullptr, [&](unsigned long) { return real->GetCaps(driverCaps, helCaps); });
    }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override {
        return call("RestoreDisplayMode", nullptr, [&](unsigned long) { return real->RestoreDisplayMode(); });
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
        return call("SetCooperativeLevel", nullptr,
                    [&](unsigned long) { return real->SetCooperativeLevel(window, flags); });
    }
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh,
                                             DWORD flags) override {
        return call("SetDisplayMode", nullptr,
                    [&](unsigned long) { return real->SetDisplayMode(width, height, bpp, refresh, flags); });
    }
};

template <typename F> F next(const char* name) {
    // RTLD_NEXT searches the libraries after this one; a plain lookup could find the proxy's own
    // function and recurse for ever.
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) std::fprintf(stderr, "ddraw proxy: no %s after the proxy\n", name);
    return reinterpret_cast<F>(f);
}

} // namespace

extern "C" {

SOFTDD_API HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) {
    // Looked up once, at the first call. If it is missing, the call is still numbered and logged,
    // with DDERR_NOTFOUND.
    static const auto real = next<HRESULT (*)(LPDDENUMCALLBACKEXA, LPVOID, DWORD)>("DirectDrawEnumerateExA");
    return call("DirectDrawEnumerateExA", nullptr,
                [&](unsigned long) { return real ? real(callback, context, flags) : DDERR_NOTFOUND; });
}

SOFTDD_API HRESULT WINAPI DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer) {
    static const auto real = next<HRESULT (*)(GUID*, LPVOID*, REFIID, IUnknown*)>("DirectDrawCreateEx");
    return call("DirectDrawCreateEx", directDraw, [&](unsigned long) {
        const HRESULT r = real ? real(guid, directDraw, iid, outer) : DDERR_NOTFOUND;
        // Only an IDirectDraw7 is wrapped, as the cast below holds for no other interface; an
        // object of another one is handed out as it is.
        if (r == DD_OK && directDraw && *directDraw &&
            std::memcmp(&iid, &IID_IDirectDraw7, sizeof(GUID)) == 0)
            *directDraw = new DirectDraw(static_cast<IDirectDraw7*>(*directDraw));
        return r;
    });
}
}
