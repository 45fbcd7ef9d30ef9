// The DirectDraw object, the clipper, and the two entry points.
//
// Lifetime rules: every surface and clipper holds one reference on its DirectDraw object. When the
// DirectDraw object is destroyed anyway (a caller releases it until the count reaches 0 while
// surfaces are alive), those surfaces and clippers are orphaned: every call on them answers
// DDERR_INVALIDOBJECT and their last Release frees them without touching the destroyed object.
// Destroying the object in exclusive mode ends that mode and restores the display mode it had
// replaced, as leaving exclusive mode with SetCooperativeLevel(DDSCL_NORMAL) does.
#include "system.h"

#include <cstring>
#include <new>
#include <string>

namespace softdd {

namespace {

// Creates and tears down DirectDraw objects, clippers and surfaces, and switches the display mode
// for the object in exclusive mode. DirectDrawCreateEx ties an object to an index in the device
// list; SetCooperativeLevel must then succeed before CreateSurface will work, and exclusive
// full-screen mode is needed for SetDisplayMode and for flip chains. The objects meet in the
// shared System, which holds the object table, the current mode, one primary surface and one
// exclusive owner. The API calls open a Call, which carries the journal entry and may settle the
// result early, and otherwise end through call.finish.
constexpr DWORD kCooperativeFlags = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES |
                                    DDSCL_NORMAL | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;

// Surfaces larger than this are refused as out of memory.
constexpr size_t kMaxSurfaceBytes = static_cast<size_t>(256) << 20;
// Both limits are needed: 16384 by 16384 at 32 bits passes the side limit but takes about 1 GiB,
// which kMaxSurfaceBytes refuses. The side limit also keeps the casts to int in range.
constexpr DWORD kMaxSurfaceSide = 16384;
constexpr DWORD kMaxBackBuffers = 3;

void fillCaps(DDCAPS& caps) {
    // Clearing first makes every capability not named below read as absent, so dwSize has to be
    // set after it.
    std::memset(&caps, 0, sizeof caps);
    caps.dwSize = sizeof caps;
    caps.dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | DDCAPS_CANCLIP |
                  DDCAPS_CANCLIPSTRETCHED | DDCAPS_CANBLTSYSMEM;
    caps.ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                          DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY |
                          DDSCAPS_VISIBLE;
    caps.ddsOldCaps.dwCaps = caps.ddsCaps.dwCaps;
}

// Refresh rate is left out on purpose: EnumDisplayModes uses this to fold modes that differ only
// in their rate.
bool sameSizeAndDepth(const Mode& a, const Mode& b) {
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp;
}

// The returned format means something only when valid comes back true. The flags must equal
// DDPF_RGB exactly, so a format that adds alpha or any other flag is refused even if its colour
// masks are supported.
Format requestedFormat(const DDPIXELFORMAT& pf, bool& valid) {
    Format f;
    f.bpp = static_cast<int>(pf.dwRGBBitCount);
    f.masks[0] = pf.dwRBitMask;
    f.masks[1] = pf.dwGBitMask;
    f.masks[2] = pf.dwBBitMask;
    valid = pf.dwSize == sizeof(DDPIXELFORMAT) && pf.dwFlags == DDPF_RGB && pf.dwRGBAlphaBitMask == 0 &&
            supportedFormat(f);
    return f;
}

// The caps a surface description asks for (none without DDSD_CAPS), once its flags and caps are
// ones the stand-in knows and do not contradict one another.
HRESULT requestedCaps(const DDSURFACEDESC2& desc, DWORD& caps) {
    const DWORD descFlags = desc.dwFlags;
    if (descFlags & ~(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_BACKBUFFERCOUNT |
                      DDSD_LPSURFACE | DDSD_PIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    // Pitch and memory pointer are recognised but refused, with a different error from unknown
    // flags: surfaces here always allocate their own memory.
    if (descFlags & (DDSD_PITCH | DDSD_LPSURFACE)) return DDERR_UNSUPPORTED;
    caps = (descFlags & DDSD_CAPS) ? desc.ddsCaps.dwCaps : 0;
    const DWORD knownCaps = DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE |
                            DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    // System and video memory exclude each other, and local video memory is accepted only as a
    // refinement of video memory.
    if ((caps & ~knownCaps) || ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) ||
        ((caps & DDSCAPS_LOCALVIDMEM) && !(caps & DDSCAPS_VIDEOMEMORY)))
        return DDERR_INVALIDCAPS;
    return DD_OK;
}

// The primary surface: the desktop's memory itself, or a flip chain of its own with back buffers
// that start without a reference.
HRESULT createPrimary(DirectDraw& owner, const DDSURFACEDESC2& desc, DWORD caps, Surface*& created) {
    const DWORD descFlags = desc.dwFlags;
    // Size and format of a primary surface come from the current display mode, so a description
    // that names them is refused.
    if (descFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    if (caps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY)) return DDERR_INVALIDCAPS;
    const bool flip = caps & DDSCAPS_FLIP;
    // FLIP, COMPLEX and a back buffer count come together or not at all. FLIP alone, COMPLEX alone
    // and a mismatched count are told apart by their error codes.
    if (flip && !(caps & DDSCAPS_COMPLEX)) return DDERR_DDSCAPSCOMPLEXREQUIRED;
    if (!flip && (caps & DDSCAPS_COMPLEX)) return DDERR_INVALIDCAPS;
    if (flip != static_cast<bool>(descFlags & DDSD_BACKBUFFERCOUNT)) return DDERR_INVALIDPARAMS;
    if (flip) {
        if (!owner.exclusive() || !(owner.coopFlags & DDSCL_FULLSCREEN)) return DDERR_NOEXCLUSIVEMODE;
        if (desc.dwBackBufferCount < 1 || desc.dwBackBufferCount > kMaxBackBuffers)
            return DDERR_INVALIDPARAMS;
    }
    System& s = sys();
    // There is one primary for the whole system, so this also refuses a second one from a
    // different DirectDraw object.
    if (s.primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    const Format displayFormat = formatFor(s.mode.bpp);
    if (!flip) {
        if (!ensureDesktop()) return DDERR_OUTOFMEMORY;
        // The surface shares the desktop's buffer instead of copying it, which is why readScreen
        // needs no special case for this role.
        created = new (std::nothrow) Surface(&owner, Surface::Role::Primary, displayFormat, s.desktop);
        if (!created) return DDERR_OUTOFMEMORY;
    } else {
        std::vector<std::shared_ptr<PixelBuffer>> buffers;
        // The bound is inclusive because the front needs a buffer too: a back buffer count of 2
        // makes 3 buffers, with index 0 for the front. All are allocated before any surface
        // exists, so a failure here leaves nothing to undo.
        for (DWORD i = 0; i <= desc.dwBackBufferCount; ++i) {
            buffers.push_back(PixelBuffer::make(s.mode.width, s.mode.height, s.mode.bpp));
            if (!buffers.back()) return DDERR_OUTOFVIDEOMEMORY;
        }
        created = new (std::nothrow) Surface(&owner, Surface::Role::ChainFront, displayFormat, buffers[0]);
        if (!created) return DDERR_OUTOFMEMORY;
        for (size_t i = 1; i < buffers.size(); ++i) {
            Surface* back =
                new (std::nothrow) Surface(&owner, Surface::Role::ChainBack, displayFormat, buffers[i]);
            if (!back) {
                // The half-built chain is taken down through its front, and the pointer is cleared
                // so that no destroyed surface reaches the caller.
                created->destroy();
                created = nullptr;
                return DDERR_OUTOFMEMORY;
            }
            back->refs = 0;
            back->chainFront = created;
            created->chainBacks.push_back(back);
        }
    }
    // Set only once the whole surface or chain exists; a failed attempt must not occupy the single
    // primary slot.
    s.primary = created;
    return DD_OK;
}

// An off-screen surface in system memory, in the display's format unless the description names one.
HRESULT createOffscreen(DirectDraw& owner, const DDSURFACEDESC2& desc, DWORD caps, Surface*& created) {
    const DWORD descFlags = desc.dwFlags;
    if (caps & (DDSCAPS_FLIP | DDSCAPS_COMPLEX)) return DDERR_INVALIDCAPS;
    if (descFlags & DDSD_BACKBUFFERCOUNT) return DDERR_INVALIDPARAMS;
    // Off-screen surfaces exist only in system memory, so an explicit wish for video memory is
    // answered as if none were left.
    if (caps & DDSCAPS_VIDEOMEMORY) return DDERR_OUTOFVIDEOMEMORY;
    if ((descFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    const DWORD width = desc.dwWidth, height = desc.dwHeight;
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    Format format = formatFor(sys().mode.bpp);
    if (descFlags & DDSD_PIXELFORMAT) {
        bool valid = false;
        format = requestedFormat(desc.ddpfPixelFormat, valid);
        if (!valid) return DDERR_INVALIDPIXELFORMAT;
    }
    // All rows but the last count with their full pitch, the last with its pixels alone: 100 by 50
    // at 16 bits is 49 pitches plus 200 bytes. The limit is checked before anything is allocated.
    const size_t bytes =
        static_cast<size_t>(PixelBuffer::pitchFor(static_cast<int>(width), format.bpp)) * (height - 1) +
        static_cast<size_t>(width) * static_cast<size_t>(format.bpp / 8);
    if (bytes > kMaxSurfaceBytes) return DDERR_OUTOFMEMORY;
    std::shared_ptr<PixelBuffer> memory =
        PixelBuffer::make(static_cast<int>(width), static_cast<int>(height), format.bpp);
    if (!memory) return DDERR_OUTOFMEMORY;
    created = new (std::nothrow) Surface(&owner, Surface::Role::Offscreen, format, std::move(memory));
    return created ? DD_OK : DDERR_OUTOFMEMORY;
}

} // namespace

// ---- clipper -----------------------------------------------------------------------------------

Clipper::Clipper(DirectDraw* directDraw) {
    owner = directDraw;
    // This reference is the one destroy gives back with dropReference.
    retain(directDraw);
    // The key is the interface pointer that the application holds, which may differ from the
    // object's own address; destroy has to unregister with the same cast.
    registerObject(static_cast<IDirectDrawClipper*>(this), this);
}

HRESULT Clipper::SetHWnd(DWORD flags, HWND newWindow) {
    Call call(Method::SetHWnd, this);
    // The arguments are noted before any check, so a refused call is journaled with what it was
    // given.
    if (JournalEntry* e = call.entry()) {
        e->other = newWindow;
        e->flags = flags;
    }
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    if (flags != 0 || !findWindow(newWindow)) return call.finish(DDERR_INVALIDPARAMS);
    window = newWindow;
    return call.finish(DD_OK);
}

void Clipper::destroy() {
    // A caller may release a clipper below the references that surfaces hold on it; those surfaces
    // then lose the clipper rather than keep a dangling pointer.
    for (auto& entry : sys().objects)
        if (entry.second->kind == Kind::Surface && static_cast<Surface*>(entry.second)->clipper == this)
            static_cast<Surface*>(entry.second)->clipper = nullptr;
    // The owner is saved before the delete, and its reference is dropped last: that may destroy
    // the DirectDraw object, which then walks the object table and must not meet this clipper
    // there. An orphaned clipper has a null owner and drops nothing.
    DirectDraw* directDraw = owner;
    unregisterObject(static_cast<IDirectDrawClipper*>(this));
    delete this;
    if (directDraw) dropReference(directDraw);
}

// ---- DirectDraw object -------------------------------------------------------------------------

DirectDraw::DirectDraw(int deviceIndex) : device(deviceIndex) {
    registerObject(static_cast<IDirectDraw7*>(this), this);
}

bool DirectDraw::exclusive() const {
    // An object that reset() marked as forgotten never counts as exclusive.
    return !forgotten && sys().exclusiveOwner == this;
}

// Shared by SetCooperativeLevel and destroy. It gives up ownership, marks this object's flip
// chains as lost, and puts back the mode that SetDisplayMode replaced. Once the front is lost,
// readScreen and screenDigest turn to the desktop again.
void DirectDraw::leaveExclusive() {
    System& s = sys();
    if (s.exclusiveOwner == this) s.exclusiveOwner = nullptr;
    for (auto& entry : s.objects) {
        ObjectBase* o = entry.second;
        if (o->kind != Kind::Surface || o->owner != this) continue;
        Surface* surface = static_cast<Surface*>(o);
        if (surface->role == Surface::Role::ChainFront || surface->role == Surface::Role::ChainBack)
            surface->lost = true;
    }
    if (hasSavedMode) {
        hasSavedMode = false;
        changeMode(savedMode, true);
    }
}

void DirectDraw::destroy() {
    System& s = sys();
    // This must come before the loop below: leaveExclusive finds the chain surfaces by their
    // owner, which the loop clears.
    if (exclusive()) leaveExclusive();
    for (auto& entry : s.objects) {
        ObjectBase* o = entry.second;
        if (o->kind == Kind::DirectDraw || o->owner != this) continue;
        o->owner = nullptr;
        // Emptying the slot lets another object create a primary while the orphaned surface still
        // waits for its last Release.
        if (s.primary == o) s.primary = nullptr;
    }
    unregisterObject(static_cast<IDirectDraw7*>(this));
    delete this;
}

HRESULT DirectDraw::GetCaps(LPDDCAPS driverCaps, LPDDCAPS helCaps) {
    Call call(Method::GetCaps, this);
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    if (!driverCaps && !helCaps) return call.finish(DDERR_INVALIDPARAMS);
    // Both sizes are checked before either structure is written, so a refused call changes
    // neither.
    if ((driverCaps && driverCaps->dwSize != sizeof(DDCAPS)) ||
        (helCaps && helCaps->dwSize != sizeof(DDCAPS)))
        return call.finish(DDERR_INVALIDPARAMS);
    if (driverCaps) fillCaps(*driverCaps);
    if (helCaps) fillCaps(*helCaps);
    return call.finish(DD_OK);
}

HRESULT DirectDraw::EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) {
    Call call(Method::EnumDisplayModes, this);
    if (JournalEntry* e = call.entry()) e->flags = flags;
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    if (!callback || (flags & ~(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES)) ||
        (desc && desc->dwSize != sizeof(DDSURFACEDESC2)))
        return call.finish(DDERR_INVALIDPARAMS);

    System& s = sys();
    std::vector<Mode> modes;
    // configureDevices may have installed a shorter list since this object was created; the
    // enumeration then succeeds with no modes.
    if (device >= 0 && static_cast<size_t>(device) < s.devices.size())
        modes = s.devices[static_cast<size_t>(device)].modes;
    const bool everyRate = flags & DDEDM_REFRESHRATES;
    // The list is complete before the first callback and is a copy, so a callback that
    // reconfigures the devices cannot disturb the loop.
    std::vector<Mode> listed;
    for (const Mode& m : modes) {
        if (desc) {
            if ((desc->dwFlags & DDSD_WIDTH) && static_cast<DWORD>(m.width) != desc->dwWidth) continue;
            if ((desc->dwFlags & DDSD_HEIGHT) && static_cast<DWORD>(m.height) != desc->dwHeight) continue;
            // Only the bit count of the pixel format filters; its masks are not looked at.
            if ((desc->dwFlags & DDSD_PIXELFORMAT) &&
                static_cast<DWORD>(m.bpp) != desc->ddpfPixelFormat.dwRGBBitCount)
                continue;
            if ((desc->dwFlags & DDSD_REFRESHRATE) && static_cast<DWORD>(m.refresh) != desc->dwRefreshRate)
                continue;
        }
        bool repeat = false;
        // With DDEDM_REFRESHRATES only exact duplicates are dropped, otherwise modes of the same
        // size and depth count as one. The default device's 5 sizes, 3 depths and 2 rates are
        // listed as 30 modes with the flag and 15 without.
        for (const Mode& l : listed)
            if (everyRate ? l == m : sameSizeAndDepth(l, m)) repeat = true;
        if (repeat) continue;
        listed.push_back(m);
    }
    for (const Mode& m : listed) {
        DDSURFACEDESC2 mode;
        std::memset(&mode, 0, sizeof mode);
        mode.dwSize = sizeof mode;
        mode.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        mode.dwWidth = static_cast<DWORD>(m.width);
        mode.dwHeight = static_cast<DWORD>(m.height);
        mode.lPitch = PixelBuffer::pitchFor(m.width, m.bpp);
        // Without the flag an entry may stand for several rates, so it reports 0 instead of the
        // one that happened to come first.
        mode.dwRefreshRate = everyRate ? static_cast<DWORD>(m.refresh) : 0;
        describeFormat(formatFor(m.bpp), mode.ddpfPixelFormat);
        if (callback(&mode, context) == DDENUMRET_CANCEL) break;
    }
    return call.finish(DD_OK);
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    Call call(Method::SetCooperativeLevel, this);
    if (JournalEntry* e = call.entry()) {
        e->other = window;
        e->flags = flags;
    }
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    const bool wantsExclusive = flags & DDSCL_EXCLUSIVE;
    const bool normal = flags & DDSCL_NORMAL;
    // Exactly one of NORMAL and EXCLUSIVE must be set, and EXCLUSIVE and FULLSCREEN only go
    // together: NORMAL with FULLSCREEN is refused. A window must be a known one; it may be null
    // only for the normal level.
    if ((flags & ~kCooperativeFlags) || normal == wantsExclusive ||
        wantsExclusive != static_cast<bool>(flags & DDSCL_FULLSCREEN) ||
        ((flags & DDSCL_ALLOWMODEX) && !wantsExclusive) || (window && !findWindow(window)) ||
        (wantsExclusive && !window))
        return call.finish(DDERR_INVALIDPARAMS);
    System& s = sys();
    if (wantsExclusive) {
        // The current owner may set the exclusive level again, for example with another window;
        // only a different object is turned away.
        if (s.exclusiveOwner && s.exclusiveOwner != this) return call.finish(DDERR_EXCLUSIVEMODEALREADYSET);
        s.exclusiveOwner = this;
    } else if (exclusive()) {
        leaveExclusive();
    }
    // Stored only after success. Since NORMAL or EXCLUSIVE is then always among the flags,
    // CreateSurface can take 0 to mean that no level was set.
    coopFlags = flags;
    coopWindow = window;
    return call.finish(DD_OK);
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                   DWORD flags) {
    Call call(Method::SetDisplayMode, this);
    if (JournalEntry* e = call.entry()) {
        e->args[0] = width, e->args[1] = height, e->args[2] = bitsPerPixel, e->args[3] = refreshRate;
        e->flags = flags;
    }
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    if (flags != 0) return call.finish(DDERR_INVALIDPARAMS);
    if (!exclusive()) return call.finish(DDERR_NOEXCLUSIVEMODE);
    System& s = sys();
    const Mode* found = nullptr;
    if (device >= 0 && static_cast<size_t>(device) < s.devices.size())
        for (const Mode& m : s.devices[static_cast<size_t>(device)].modes)
            if (static_cast<DWORD>(m.width) == width && static_cast<DWORD>(m.height) == height &&
                static_cast<DWORD>(m.bpp) == bitsPerPixel &&
                (refreshRate == 0 || static_cast<DWORD>(m.refresh) == refreshRate)) {
                found = &m;
                break;
            }
    if (!found) return call.finish(DDERR_INVALIDMODE);
    const Mode wanted = *found;
    // Only the first change saves the mode. Going from 1024x768 to 640x480 and then to 800x600
    // still leads back to 1024x768.
    if (!hasSavedMode) {
        savedMode = s.mode;
        hasSavedMode = true;
    }
    changeMode(wanted, true);
    return call.finish(DD_OK);
}

HRESULT DirectDraw::RestoreDisplayMode() {
    Call call(Method::RestoreDisplayMode, this);
    if (std::optional<HRESULT> refused = call.refused(this)) return *refused;
    // With nothing saved the call succeeds and changes nothing. Clearing the flag makes the next
    // SetDisplayMode save the current mode afresh.
    if (hasSavedMode) {
        hasSavedMode = false;
        changeMode(savedMode, true);
    }
    return call.finish(DD_OK);
}

HRESULT DirectDraw::CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) {
    Call call(Method::CreateClipper, this);
    if (JournalEntry* e = call.entry()) e->flags = flags;
    if (std::optional<HRESULT> scripted = call.scriptedResult()) return *scripted;
    if (!clipper) return call.finish(DDERR_INVALIDPARAMS);
    *clipper = nullptr;
    // This check waits until the output pointer has been cleared, so a call on a dead object also
    // leaves the caller with null.
    if (!usable(this)) return call.finish(DDERR_INVALIDOBJECT);
    if (outer) return call.finish(CLASS_E_NOAGGREGATION);
    if (flags != 0) return call.finish(DDERR_INVALIDPARAMS);
    Clipper* created = new (std::nothrow) Clipper(this);
    if (!created) return call.finish(DDERR_OUTOFMEMORY);
    *clipper = created;
    if (JournalEntry* e = call.entry()) e->other = created;
    return call.finish(DD_OK);
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) {
    Call call(Method::CreateSurface, this);
    // The description is read for the journal only if its size is right, as its fields cannot be
    // relied on otherwise. The error for a wrong size follows further down.
    if (desc && desc->dwSize == sizeof(DDSURFACEDESC2))
        if (JournalEntry* e = call.entry()) {
            e->flags = desc->ddsCaps.dwCaps;
            e->args[0] = desc->dwFlags, e->args[1] = desc->dwWidth, e->args[2] = desc->dwHeight;
            e->args[3] = desc->dwBackBufferCount;
        }
    if (std::optional<HRESULT> scripted = call.scriptedResult()) return *scripted;
    if (!surface) return call.finish(DDERR_INVALIDPARAMS);
    *surface = nullptr;
    if (!usable(this)) return call.finish(DDERR_INVALIDOBJECT);
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return call.finish(DDERR_INVALIDPARAMS);
    if (outer) return call.finish(CLASS_E_NOAGGREGATION);
    if (coopFlags == 0) return call.finish(DDERR_NOCOOPERATIVELEVELSET);

    DWORD caps = 0;
    HRESULT result = requestedCaps(*desc, caps);
    Surface* created = nullptr;
    if (result == DD_OK)
        result = (caps & DDSCAPS_PRIMARYSURFACE) ? createPrimary(*this, *desc, caps, created)
                                                 : createOffscreen(*this, *desc, caps, created);
    // The output was set to null above and stays so on this path; the caller gets a pointer only
    // together with DD_OK.
    if (result != DD_OK) return call.finish(result);
    *surface = created;
    if (JournalEntry* e = call.entry()) e->other = static_cast<IDirectDrawSurface7*>(created);
    return call.finish(DD_OK);
}

} // namespace softdd

// ---- entry points ------------------------------------------------------------------------------

using namespace softdd;

extern "C" HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) {
    Call call(Method::DirectDrawEnumerateExA, nullptr);
    if (JournalEntry* e = call.entry()) e->flags = flags;
    if (std::optional<HRESULT> scripted = call.scriptedResult()) return *scripted;
    const DWORD known =
        DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES;
    if (!callback || (flags & ~known)) return call.finish(DDERR_INVALIDPARAMS);
    // Every configured device counts as attached; without that flag only the primary is listed.
    const std::vector<DeviceConfig> listed = sys().devices;
    const size_t count =
        (flags & DDENUM_ATTACHEDSECONDARYDEVICES) ? listed.size() : std::min<size_t>(1, listed.size());
    for (size_t i = 0; i < count; ++i) {
        const DeviceConfig& device = listed[i];
        // The callback receives writable pointers, so it is given copies that it may change
        // without touching the configuration.
        GUID guid = device.guid;
        std::string description = device.description, name = device.name;
        // Returning zero from the callback ends the listing early, and the call still reports
        // success.
        if (!callback(device.hasGuid ? &guid : nullptr, &description[0], &name[0], context,
                      monitorOf(static_cast<int>(i))))
            break;
    }
    return call.finish(DD_OK);
}

extern "C" HRESULT WINAPI DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer) {
    Call call(Method::DirectDrawCreateEx, nullptr);
    if (std::optional<HRESULT> scripted = call.scriptedResult()) return *scripted;
    if (!directDraw) return call.finish(DDERR_INVALIDPARAMS);
    *directDraw = nullptr;
    if (outer) return call.finish(CLASS_E_NOAGGREGATION);
    if (iid != IID_IDirectDraw7) return call.finish(DDERR_INVALIDPARAMS);
    const std::vector<DeviceConfig>& devices = sys().devices;
    int index = -1;
    // The two special values are constants in the place of a pointer, so they are compared as
    // pointers before *guid is read below. Like null, they choose the first device.
    if (!guid || guid == DDCREATE_HARDWAREONLY || guid == DDCREATE_EMULATIONONLY) {
        if (devices.empty()) return call.finish(DDERR_NODIRECTDRAWHW);
        index = 0;
    } else {
        // The condition on index stops at the first match; devices without a GUID can be reached
        // only as the first device, through the branch above.
        for (size_t i = 0; i < devices.size() && index < 0; ++i)
            if (devices[i].hasGuid && devices[i].guid == *guid) index = static_cast<int>(i);
        if (index < 0) return call.finish(DDERR_INVALIDDIRECTDRAWGUID);
    }
    DirectDraw* created = new (std::nothrow) DirectDraw(index);
    if (!created) return call.finish(DDERR_OUTOFMEMORY);
    *directDraw = static_cast<IDirectDraw7*>(created);
    if (JournalEntry* e = call.entry()) e->other = static_cast<IDirectDraw7*>(created);
    return call.finish(DD_OK);
}
