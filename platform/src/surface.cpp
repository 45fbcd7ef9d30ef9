// Surfaces: off-screen surfaces in system memory, the windowed primary (which writes the desktop's
// memory) and flip chains (a front buffer and its implicit back buffers, each with own memory that
// Flip rotates).
//
// Checks run in one order in every method: the object itself (DDERR_INVALIDOBJECT), the arguments
// (DDERR_INVALIDPARAMS and friends), a lost surface (DDERR_SURFACELOST), a locked surface
// (DDERR_SURFACEBUSY), then the rectangles (DDERR_INVALIDRECT).
#include "system.h"

#include <cstring>

namespace softdd {

namespace {

Rect boundsOf(const Surface& s) {
    return {0, 0, s.width(), s.height()};
}

// Right and bottom are exclusive, so a rectangle ending at 640 fits a surface 640 wide. An empty
// rectangle can pass as well, which is why callers test empty() separately.
bool inside(const Rect& r, const Rect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

// The part of the destination that an attached clipper lets through: the window's client area on
// the desktop, nothing while the window is hidden, minimized or gone. Windows do not overlap one
// another in the stand-in, so the client area is the whole visible region.
Rect clipperRegion(const Clipper& clipper) {
    Window* w = findWindow(clipper.window);
    // An empty region is not an error: Blt intersects its destination with it and can still return
    // DD_OK.
    if (!w || !w->info.visible || w->info.minimized) return {};
    return {w->info.x, w->info.y, static_cast<int64_t>(w->info.x) + w->info.clientWidth,
            static_cast<int64_t>(w->info.y) + w->info.clientHeight};
}

} // namespace

void describeFormat(const Format& format, DDPIXELFORMAT& pf) {
    std::memset(&pf, 0, sizeof pf);
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = static_cast<DWORD>(format.bpp);
    pf.dwRBitMask = format.masks[0];
    pf.dwGBitMask = format.masks[1];
    pf.dwBBitMask = format.masks[2];
}

namespace {

// Made out of line, so that the compiler cannot see the bytes of the copy below and turn it back
// into a clearing of the structure, which it makes a string store costing more than a whole Lock.
[[gnu::noinline]] DDSURFACEDESC2 makeBlankDescription() {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    return desc;
}

} // namespace

// Overwrites the caller's whole structure, dwSize included, so Lock and GetSurfaceDesc check
// dwSize before coming here. lpSurface stays null and its flag unset; Lock adds both afterwards.
void describe(const Surface& surface, DDSURFACEDESC2& desc) {
    static const DDSURFACEDESC2 blank = makeBlankDescription();
    desc = blank;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(surface.width());
    desc.dwHeight = static_cast<DWORD>(surface.height());
    desc.lPitch = surface.memory->pitch();
    if (surface.role == Surface::Role::ChainFront) {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = static_cast<DWORD>(surface.chainBacks.size());
    }
    describeFormat(surface.format, desc.ddpfPixelFormat);
    desc.ddsCaps.dwCaps = surface.caps();
}

// Takes a reference on directDraw, which must not be null, so that the owner outlives its
// surfaces; destroy gives it back. The table key is the address of the IDirectDrawSurface7 part,
// the pointer that callers pass in, and destroy must unregister that same address.
Surface::Surface(DirectDraw* directDraw, Role r, const Format& f, std::shared_ptr<PixelBuffer> m)
    : role(r), format(f), memory(std::move(m)), createdIn(sys().mode) {
    owner = directDraw;
    retain(directDraw);
    registerObject(static_cast<IDirectDrawSurface7*>(this), this);
}

DWORD Surface::caps() const {
    const DWORD display = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    switch (role) {
    case Role::Primary:
        return DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE | display;
    case Role::ChainFront:
        return DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
               DDSCAPS_VISIBLE | display;
    case Role::ChainBack: {
        DWORD c = DDSCAPS_FLIP | DDSCAPS_COMPLEX | display;
        // Just the first back buffer carries DDSCAPS_BACKBUFFER; further ones go without it. Flip
        // moves memory and not surfaces, so the flag stays with the same surface after a flip.
        if (chainFront && !chainFront->chainBacks.empty() && chainFront->chainBacks[0] == this)
            c |= DDSCAPS_BACKBUFFER;
        return c;
    }
    case Role::Offscreen:
        break;
    }
    return DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
}

// The order matters. Back buffers go first, while their front still exists. The primary pointer is
// cleared so that readScreen and screenDigest do not follow a deleted surface. The owner is copied
// out before the delete, and its reference is dropped last, because that may destroy the
// DirectDraw object.
void Surface::destroy() {
    std::vector<Surface*> backs = std::move(chainBacks);
    for (Surface* back : backs)
        back->destroy();
    System& s = sys();
    if (s.primary == this) s.primary = nullptr;
    if (clipper) dropReference(clipper);
    DirectDraw* directDraw = owner;
    unregisterObject(static_cast<IDirectDrawSurface7*>(this));
    delete this;
    if (directDraw) dropReference(directDraw);
}

// A fill ignores source and sourceRect; a copy may have a source and a destination of different
// sizes. The arguments are journaled before the checks, so a refused call leaves them on record
// too.
HRESULT Surface::Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                     LPDDBLTFX fx) {
    Call call(Method::Blt, this);
    call.rect(0, destRect);
    call.rect(1, sourceRect);
    if (JournalEntry* e = call.entry()) {
        e->other = source;
        e->flags = flags;
        if ((flags & DDBLT_COLORFILL) && fx && fx->dwSize == sizeof(DDBLTFX)) e->fill = fx->dwFillColor;
    }
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;

    const bool fill = flags & DDBLT_COLORFILL;
    if ((flags & ~(DDBLT_COLORFILL | DDBLT_WAIT | DDBLT_DONOTWAIT)) ||
        ((flags & DDBLT_WAIT) && (flags & DDBLT_DONOTWAIT)) || (fx && fx->dwSize != sizeof(DDBLTFX)) ||
        (fill && !fx) || (!fill && !source))
        return call.finish(DDERR_INVALIDPARAMS);
    Surface* src = nullptr;
    if (!fill) {
        src = findSurface(source);
        if (!usable(src)) return call.finish(DDERR_INVALIDOBJECT);
    }
    if (lost || (src && src->lost)) return call.finish(DDERR_SURFACELOST);
    if (locked || (src && src->locked)) return call.finish(DDERR_SURFACEBUSY);

    const Rect bounds = boundsOf(*this);
    const Rect dest = destRect ? toRect(*destRect) : bounds;
    if (dest.empty()) return call.finish(DDERR_INVALIDRECT);
    Rect clip = intersect(dest, bounds);
    // With a clipper the destination may reach past the surface and is cut: {-10, 0, 90, 50} on a
    // 640 by 480 surface becomes {0, 0, 90, 50} and then loses what lies outside the window's
    // client area. Without one, the same rectangle is refused with DDERR_INVALIDRECT.
    if (clipper) {
        if (!clipper->window) return call.finish(DDERR_NOCLIPLIST);
        clip = intersect(clip, clipperRegion(*clipper));
    } else if (!inside(dest, bounds)) {
        return call.finish(DDERR_INVALIDRECT);
    }

    if (fill) {
        fillPixels(*memory, clip, fx->dwFillColor);
        return call.finish(DD_OK);
    }
    const Rect from = sourceRect ? toRect(*sourceRect) : boundsOf(*src);
    if (from.empty() || !inside(from, boundsOf(*src))) return call.finish(DDERR_INVALIDRECT);
    if (src->format != format) return call.finish(DDERR_INVALIDPIXELFORMAT);
    // dest goes along uncut because from corresponds to the whole of it; clip limits which pixels
    // are written.
    copyPixels(*memory, dest, clip, *src->memory, from);
    return call.finish(DD_OK);
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD trans) {
    Call call(Method::BltFast, this);
    call.rect(1, sourceRect);
    Surface* src = findSurface(source);
    const Rect from = sourceRect ? toRect(*sourceRect) : (src ? boundsOf(*src) : Rect{});
    // The source's size sets the destination's: x 10, y 20 and a 64 by 32 source give {10, 20, 74,
    // 52}. The unsigned x and y are widened, so a negative value passed as DWORD becomes a huge
    // coordinate that fails the bounds test instead of wrapping.
    const Rect dest{static_cast<int64_t>(x), static_cast<int64_t>(y), static_cast<int64_t>(x) + from.width(),
                    static_cast<int64_t>(y) + from.height()};
    if (JournalEntry* e = call.entry()) {
        e->other = source;
        e->flags = trans;
        e->hasRect[0] = true;
        e->rect[0] = {static_cast<LONG>(dest.left), static_cast<LONG>(dest.top),
                      static_cast<LONG>(dest.right), static_cast<LONG>(dest.bottom)};
    }
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;

    const DWORD keys = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DESTCOLORKEY;
    if ((trans & ~(keys | DDBLTFAST_WAIT | DDBLTFAST_DONOTWAIT)) || (trans & keys) == keys ||
        ((trans & DDBLTFAST_WAIT) && (trans & DDBLTFAST_DONOTWAIT)) || !source)
        return call.finish(DDERR_INVALIDPARAMS);
    if (!usable(src)) return call.finish(DDERR_INVALIDOBJECT);
    // The stand-in has no colour keys, so no surface ever has one set.
    if (trans & keys) return call.finish(DDERR_NOCOLORKEY);
    if (clipper) return call.finish(DDERR_BLTFASTCANTCLIP);
    if (lost || src->lost) return call.finish(DDERR_SURFACELOST);
    if (locked || src->locked) return call.finish(DDERR_SURFACEBUSY);
    if (from.empty() || !inside(from, boundsOf(*src)) || !inside(dest, boundsOf(*this)))
        return call.finish(DDERR_INVALIDRECT);
    if (src->format != format) return call.finish(DDERR_INVALIDPIXELFORMAT);
    copyPixels(*memory, dest, dest, *src->memory, from);
    return call.finish(DD_OK);
}

// Exchanges pixel memory between the surfaces of a chain; the surfaces and their interface
// pointers stay put, so a program goes on drawing through the same back buffer pointer.
HRESULT Surface::Flip(IDirectDrawSurface7* targetOverride, DWORD flags) {
    Call call(Method::Flip, this);
    if (JournalEntry* e = call.entry()) {
        e->other = targetOverride;
        e->flags = flags;
    }
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    if ((flags & ~(DDFLIP_WAIT | DDFLIP_DONOTWAIT)) || flags == (DDFLIP_WAIT | DDFLIP_DONOTWAIT))
        return call.finish(DDERR_INVALIDPARAMS);
    if (role != Role::ChainFront) return call.finish(DDERR_NOTFLIPPABLE);
    Surface* target = nullptr;
    if (targetOverride) {
        target = findSurface(targetOverride);
        if (!target || target->chainFront != this) return call.finish(DDERR_INVALIDPARAMS);
    }
    if (!owner->exclusive()) return call.finish(DDERR_NOEXCLUSIVEMODE);
    bool anyLost = lost, anyLocked = locked;
    // The whole chain is looked at before either result is returned, so a lost buffer wins over a
    // locked one. With an override, back buffers that would not move still block the flip.
    for (Surface* back : chainBacks) {
        anyLost = anyLost || back->lost;
        anyLocked = anyLocked || back->locked;
    }
    if (anyLost) return call.finish(DDERR_SURFACELOST);
    if (anyLocked) return call.finish(DDERR_SURFACEBUSY);
    // With an override two buffers trade places and the rest keep theirs. Without one, a front
    // holding A and backs holding B and C end as B in front and C, A behind; this path needs at
    // least one back buffer.
    if (target) {
        std::swap(memory, target->memory);
    } else {
        // The first back buffer becomes visible; every buffer moves one place towards the front.
        std::shared_ptr<PixelBuffer> shown = std::move(memory);
        memory = std::move(chainBacks[0]->memory);
        for (size_t i = 0; i + 1 < chainBacks.size(); ++i)
            chainBacks[i]->memory = std::move(chainBacks[i + 1]->memory);
        chainBacks.back()->memory = std::move(shown);
    }
    return call.finish(DD_OK);
}

// The arguments are checked before the object here, so *attached is already null on
// DDERR_INVALIDOBJECT and DDERR_NOTFOUND; a scripted result leaves it as it was.
HRESULT Surface::GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** attached) {
    Call call(Method::GetAttachedSurface, this);
    if (JournalEntry* e = call.entry()) e->flags = caps ? caps->dwCaps : 0;
    if (std::optional<HRESULT> scripted = call.scriptedResult()) return *scripted;
    if (!caps || !attached) return call.finish(DDERR_INVALIDPARAMS);
    *attached = nullptr;
    if (!usable(this)) return call.finish(DDERR_INVALIDOBJECT);
    // A chain is a ring in flip order: the front's attached surface is the first back buffer, each
    // back buffer's the next one, and the last back buffer's the front.
    Surface* next = nullptr;
    if (role == Role::ChainFront) {
        next = chainBacks.empty() ? nullptr : chainBacks[0];
    } else if (role == Role::ChainBack && chainFront) {
        const std::vector<Surface*>& ring = chainFront->chainBacks;
        for (size_t i = 0; i < ring.size(); ++i)
            if (ring[i] == this) next = i + 1 < ring.size() ? ring[i + 1] : chainFront;
    }
    // The next surface must have all the capabilities asked for. With two back buffers, asking the
    // front for DDSCAPS_BACKBUFFER gives the first, while asking the first gives DDERR_NOTFOUND,
    // as the second lacks that flag.
    if (!next || (caps->dwCaps & ~next->caps())) return call.finish(DDERR_NOTFOUND);
    retain(next);
    *attached = next;
    if (JournalEntry* e = call.entry()) e->other = static_cast<IDirectDrawSurface7*>(next);
    return call.finish(DD_OK);
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
    Call call(Method::GetSurfaceDesc, this);
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return call.finish(DDERR_INVALIDPARAMS);
    describe(*this, *desc);
    return call.finish(DD_OK);
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) {
    Call call(Method::Lock, this);
    call.rect(0, rect);
    if (JournalEntry* e = call.entry()) e->flags = flags;
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    const DWORD known =
        DDLOCK_WAIT | DDLOCK_READONLY | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK | DDLOCK_DONOTWAIT;
    // The caller must set dwSize before the call and pass no event. Read-only with write-only, or
    // waiting with not waiting, contradict each other and are refused.
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || event || (flags & ~known) ||
        (flags & (DDLOCK_READONLY | DDLOCK_WRITEONLY)) == (DDLOCK_READONLY | DDLOCK_WRITEONLY) ||
        (flags & (DDLOCK_WAIT | DDLOCK_DONOTWAIT)) == (DDLOCK_WAIT | DDLOCK_DONOTWAIT))
        return call.finish(DDERR_INVALIDPARAMS);
    if (lost) return call.finish(DDERR_SURFACELOST);
    if (locked) return call.finish(DDERR_SURFACEBUSY);
    const Rect area = rect ? toRect(*rect) : boundsOf(*this);
    if (area.empty() || !inside(area, boundsOf(*this))) return call.finish(DDERR_INVALIDRECT);
    locked = true;
    // Kept for Unlock to compare with; a lock with a null rect records the full bounds. One area
    // is enough, because a second Lock is refused while the first is held.
    lockRect = area;
    describe(*this, *desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    // The pointer aims at the first locked pixel while lPitch stays that of the whole surface: at
    // 32 bits, left 10 and top 20 give byte 40 of row 20.
    desc->lpSurface = memory->row(static_cast<int>(area.top)) +
                      static_cast<size_t>(area.left) * static_cast<size_t>(memory->bytesPerPixel());
    return call.finish(DD_OK);
}

// A null rect ends whatever lock is held, while a given one must equal the locked area exactly.
// Loss is not checked, so a surface lost while locked can still be unlocked.
HRESULT Surface::Unlock(LPRECT rect) {
    Call call(Method::Unlock, this);
    call.rect(0, rect);
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    if (!locked) return call.finish(DDERR_NOTLOCKED);
    if (rect) {
        const Rect r = toRect(*rect);
        if (r.left != lockRect.left || r.top != lockRect.top || r.right != lockRect.right ||
            r.bottom != lockRect.bottom)
            return call.finish(DDERR_INVALIDRECT);
    }
    locked = false;
    return call.finish(DD_OK);
}

HRESULT Surface::Restore() {
    Call call(Method::Restore, this);
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    // Answered before the mode check, so an off-screen surface succeeds in a mode other than the
    // one it was created in.
    if (role == Role::Offscreen) return call.finish(DD_OK);
    Surface* head = front();
    if (!head) return call.finish(DDERR_INVALIDOBJECT);
    System& s = sys();
    const Mode& now = s.mode;
    // The refresh rate is left out of the comparison. A primary made at 800x600 in 16 bits stays
    // lost at 1024x768 until its size and depth return.
    if (now.width != createdIn.width || now.height != createdIn.height || now.bpp != createdIn.bpp)
        return call.finish(DDERR_WRONGMODE);
    if (head->role == Role::ChainFront && !head->owner->exclusive())
        return call.finish(DDERR_NOEXCLUSIVEMODE);
    // changeMode replaced the desktop buffer, so a lost windowed primary still holds the old one
    // and must be given the new. The format is taken afresh, because setLayout may have chosen
    // another layout of the same depth. A chain keeps its own memory and just has its lost flags
    // cleared.
    if (head->role == Role::Primary && head->lost) {
        if (!ensureDesktop()) return call.finish(DDERR_OUTOFMEMORY);
        head->memory = s.desktop;
        head->format = formatFor(now.bpp);
    }
    head->lost = false;
    for (Surface* back : head->chainBacks)
        back->lost = false;
    return call.finish(DD_OK);
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER newClipper) {
    Call call(Method::SetClipper, this);
    if (JournalEntry* e = call.entry()) e->other = newClipper;
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    Clipper* c = nullptr;
    if (newClipper) {
        c = findClipper(newClipper);
        if (!usable(c)) return call.finish(DDERR_INVALIDOBJECT);
    }
    if (c == clipper) return call.finish(DD_OK);
    // The new clipper is retained and stored before the old one is dropped, because the drop may
    // destroy the old clipper and the surface must not point to it by then.
    if (c) retain(c);
    Clipper* old = clipper;
    clipper = c;
    if (old) dropReference(old);
    return call.finish(DD_OK);
}

} // namespace softdd
