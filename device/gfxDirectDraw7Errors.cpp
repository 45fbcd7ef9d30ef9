// The DirectDraw result-code table behind _reportError.
//
// Invariant: kCodeTable is sorted by code read as an unsigned 32-bit value and no two rows share a
// code; both are checked at compile time, so the binary search below can rely on them.
#include "device/gfxDirectDraw7.h"

#include "host/qoLogger.h"

#include <cstddef>

namespace {

struct CodeRow_s {
    uint32_t code;
    const char* name;
    const char* description;
};

#define GFX_CODE_ROW(symbol, text)                                                                           \
    { static_cast<uint32_t>(symbol), #symbol, text }

constexpr CodeRow_s kCodeTable[] = {
    GFX_CODE_ROW(DD_OK, "The request completed successfully."),
    GFX_CODE_ROW(DDERR_UNSUPPORTED, "The operation is not supported."),
    GFX_CODE_ROW(DDERR_GENERIC, "There is an undefined error condition."),
    GFX_CODE_ROW(DDERR_NOTINITIALIZED,
                 "An attempt was made to call an interface method of a DirectDraw object created by "
                 "CoCreateInstance before the object was initialized."),
    GFX_CODE_ROW(DDERR_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."),
    GFX_CODE_ROW(DDERR_INVALIDPARAMS, "One or more of the parameters passed to the method are incorrect."),
    GFX_CODE_ROW(DDERR_ALREADYINITIALIZED, "The object has already been initialized."),
    GFX_CODE_ROW(DDERR_CANNOTATTACHSURFACE, "A surface cannot be attached to another requested surface."),
    GFX_CODE_ROW(DDERR_CANNOTDETACHSURFACE, "A surface cannot be detached from another requested surface."),
    GFX_CODE_ROW(DDERR_CURRENTLYNOTAVAIL, "No support is currently available."),
    GFX_CODE_ROW(DDERR_EXCEPTION, "An exception was encountered while performing the requested operation."),
    GFX_CODE_ROW(DDERR_HEIGHTALIGN, "The height of the provided rectangle is not a multiple of the required "
                                    "alignment."),
    GFX_CODE_ROW(DDERR_INCOMPATIBLEPRIMARY,
                 "The primary surface creation request does not match the existing primary surface."),
    GFX_CODE_ROW(DDERR_INVALIDCAPS,
                 "One or more of the capability bits passed to the callback function are incorrect."),
    GFX_CODE_ROW(DDERR_INVALIDCLIPLIST, "DirectDraw does not support the provided clip list."),
    GFX_CODE_ROW(DDERR_INVALIDMODE, "DirectDraw does not support the requested mode."),
    GFX_CODE_ROW(DDERR_INVALIDOBJECT, "DirectDraw received a pointer that was an invalid DirectDraw object."),
    GFX_CODE_ROW(DDERR_INVALIDPIXELFORMAT, "The pixel format was invalid as specified."),
    GFX_CODE_ROW(DDERR_INVALIDRECT, "The provided rectangle was invalid."),
    GFX_CODE_ROW(DDERR_LOCKEDSURFACES,
                 "One or more surfaces are locked, preventing the operation. Unlock them and try again."),
    GFX_CODE_ROW(DDERR_NO3D, "No 3-D hardware or emulation is present."),
    GFX_CODE_ROW(DDERR_NOALPHAHW,
                 "No alpha-acceleration hardware is present or available, causing the failure of the "
                 "requested operation."),
    GFX_CODE_ROW(DDERR_NOSTEREOHARDWARE, "There is no stereo hardware present or available."),
    GFX_CODE_ROW(DDERR_NOSURFACELEFT, "There is no hardware present that supports stereo surfaces."),
    GFX_CODE_ROW(DDERR_NOCLIPLIST, "No clip list is available."),
    GFX_CODE_ROW(DDERR_NOCOLORCONVHW,
                 "No color-conversion hardware is present or available, so the operation cannot be "
                 "carried out."),
    GFX_CODE_ROW(DDERR_NOCOOPERATIVELEVELSET,
                 "A create function was called without the IDirectDraw7::SetCooperativeLevel method being "
                 "called first."),
    GFX_CODE_ROW(DDERR_NOCOLORKEY, "The surface does not currently have a color key."),
    GFX_CODE_ROW(DDERR_NOCOLORKEYHW,
                 "There is no hardware support for the destination color key, so the operation cannot be "
                 "carried out."),
    GFX_CODE_ROW(DDERR_NODIRECTDRAWSUPPORT, "DirectDraw support is not possible with the current display "
                                            "driver."),
    GFX_CODE_ROW(DDERR_NOEXCLUSIVEMODE, "The operation requires the application to have exclusive mode, but "
                                        "the application does not have exclusive mode."),
    GFX_CODE_ROW(DDERR_NOFLIPHW, "Flipping visible surfaces is not supported."),
    GFX_CODE_ROW(DDERR_NOGDI, "No GDI is present."),
    GFX_CODE_ROW(DDERR_NOMIRRORHW,
                 "No mirroring hardware is present or available, so the operation cannot be carried out."),
    GFX_CODE_ROW(DDERR_NOTFOUND, "The requested item was not found."),
    GFX_CODE_ROW(DDERR_NOOVERLAYHW,
                 "No overlay hardware is present or available, so the operation cannot be carried out."),
    GFX_CODE_ROW(DDERR_OVERLAPPINGRECTS,
                 "The source and destination rectangles are on the same surface and overlap each other."),
    GFX_CODE_ROW(DDERR_NORASTEROPHW,
                 "No appropriate raster-operation hardware is present or available, so the operation "
                 "cannot be carried out."),
    GFX_CODE_ROW(DDERR_NOROTATIONHW,
                 "No rotation hardware is present or available, so the operation cannot be carried out."),
    GFX_CODE_ROW(DDERR_NOSTRETCHHW, "The operation cannot be carried out because there is no hardware "
                                    "support for stretching."),
    GFX_CODE_ROW(DDERR_NOT4BITCOLOR, "The DirectDrawSurface object is not using a 4-bit color palette, and "
                                     "the requested operation requires one."),
    GFX_CODE_ROW(DDERR_NOT4BITCOLORINDEX, "The DirectDrawSurface object is not using a 4-bit color index "
                                          "palette, and the requested operation requires one."),
    GFX_CODE_ROW(DDERR_NOT8BITCOLOR, "The DirectDrawSurface object is not using an 8-bit color palette, and "
                                     "the requested operation requires one."),
    GFX_CODE_ROW(DDERR_NOTEXTUREHW,
                 "The operation cannot be carried out because no texture-mapping hardware is present or "
                 "available."),
    GFX_CODE_ROW(DDERR_NOVSYNCHW,
                 "There is no hardware support for vertical blank\x96synchronized operations."),
    GFX_CODE_ROW(DDERR_NOZBUFFERHW,
                 "The operation to create a z-buffer in display memory or to perform a blit using a "
                 "z-buffer cannot be carried out because there is no hardware support for z-buffers."),
    GFX_CODE_ROW(DDERR_NOZOVERLAYHW,
                 "The overlay surfaces cannot be z-layered on the basis of the z-order because the "
                 "hardware does not support z-ordering of overlays."),
    GFX_CODE_ROW(DDERR_OUTOFCAPS, "The hardware needed for the requested operation has already been "
                                  "allocated."),
    GFX_CODE_ROW(DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough display memory to perform the "
                                         "operation."),
    GFX_CODE_ROW(DDERR_OVERLAYCANTCLIP, "The hardware does not support clipped overlays."),
    GFX_CODE_ROW(DDERR_OVERLAYCOLORKEYONLYONEACTIVE,
                 "An attempt was made to have more than one color key active on an overlay."),
    GFX_CODE_ROW(DDERR_PALETTEBUSY,
                 "Access to the palette is refused because the palette is locked by another thread."),
    GFX_CODE_ROW(DDERR_COLORKEYNOTSET, "No source color key is specified for this operation."),
    GFX_CODE_ROW(DDERR_SURFACEALREADYATTACHED,
                 "An attempt was made to attach a surface to another surface to which it is already "
                 "attached."),
    GFX_CODE_ROW(DDERR_SURFACEALREADYDEPENDENT,
                 "An attempt was made to make a surface a dependency of another surface on which it is "
                 "already dependent."),
    GFX_CODE_ROW(DDERR_SURFACEBUSY,
                 "Access to the surface is refused because the surface is locked by another thread."),
    GFX_CODE_ROW(DDERR_CANTLOCKSURFACE, "Access to this surface is refused because an attempt was made to "
                                        "lock the primary surface without display memory access."),
    GFX_CODE_ROW(DDERR_SURFACEISOBSCURED, "Access to the surface is refused because the surface is "
                                          "obscured."),
    GFX_CODE_ROW(DDERR_SURFACELOST,
                 "Access to the surface is refused because the surface memory is gone. Call the "
                 "IDirectDrawSurface7::Restore method on this surface to restore the memory associated with "
                 "it."),
    GFX_CODE_ROW(DDERR_SURFACENOTATTACHED, "The requested surface is not attached."),
    GFX_CODE_ROW(DDERR_TOOBIGHEIGHT, "The height requested by DirectDraw is too large."),
    GFX_CODE_ROW(DDERR_TOOBIGSIZE, "The size requested by DirectDraw is too large. The individual height "
                                   "and width might be valid sizes."),
    GFX_CODE_ROW(DDERR_TOOBIGWIDTH, "The width requested by DirectDraw is too large."),
    GFX_CODE_ROW(DDERR_UNSUPPORTEDFORMAT, "The pixel format requested is not supported by DirectDraw."),
    GFX_CODE_ROW(DDERR_UNSUPPORTEDMASK, "The bitmask in the pixel format requested is not supported by "
                                        "DirectDraw."),
    GFX_CODE_ROW(DDERR_INVALIDSTREAM, "The specified stream contains invalid data."),
    GFX_CODE_ROW(DDERR_VERTICALBLANKINPROGRESS, "A vertical blank is in progress."),
    GFX_CODE_ROW(DDERR_WASSTILLDRAWING, "The previous blit operation that is transferring information to or "
                                        "from this surface is incomplete."),
    GFX_CODE_ROW(DDERR_DDSCAPSCOMPLEXREQUIRED,
                 "New for DirectX 7.0. The surface requires the DDSCAPS_COMPLEX flag."),
    GFX_CODE_ROW(DDERR_XALIGN, "The provided rectangle was not horizontally aligned on a required boundary."),
    GFX_CODE_ROW(DDERR_INVALIDDIRECTDRAWGUID,
                 "The globally unique identifier passed to the DirectDrawCreateEx function is not a valid "
                 "DirectDraw driver identifier."),
    GFX_CODE_ROW(DDERR_DIRECTDRAWALREADYCREATED,
                 "A DirectDraw object representing this driver has already been created for this "
                 "process."),
    GFX_CODE_ROW(DDERR_NODIRECTDRAWHW, "Hardware-only DirectDraw object creation is not possible; the driver "
                                       "does not support any hardware."),
    GFX_CODE_ROW(DDERR_PRIMARYSURFACEALREADYEXISTS, "This process has already created a primary surface."),
    GFX_CODE_ROW(DDERR_NOEMULATION, "Software emulation is not available."),
    GFX_CODE_ROW(DDERR_REGIONTOOSMALL, "The region passed to the IDirectDrawClipper::GetClipList method is "
                                       "too small."),
    GFX_CODE_ROW(DDERR_CLIPPERISUSINGHWND,
                 "An attempt was made to set a clip list for a DirectDrawClipper object that is already "
                 "monitoring a window handle."),
    GFX_CODE_ROW(DDERR_NOCLIPPERATTACHED, "No DirectDrawClipper object is attached to the surface object."),
    GFX_CODE_ROW(DDERR_NOHWND, "Clipper notification requires a window handle, or no window handle has "
                               "been previously set as the cooperative level window handle."),
    GFX_CODE_ROW(DDERR_HWNDSUBCLASSED,
                 "DirectDraw is prevented from restoring state because the DirectDraw cooperative-level "
                 "window handle has been subclassed."),
    GFX_CODE_ROW(DDERR_HWNDALREADYSET,
                 "The DirectDraw cooperative-level window handle has already been set. It cannot be reset "
                 "while the process has surfaces or palettes created."),
    GFX_CODE_ROW(DDERR_NOPALETTEATTACHED, "No palette object is attached to this surface."),
    GFX_CODE_ROW(DDERR_NOPALETTEHW, "There is no hardware support for 16- or 256-color palettes."),
    GFX_CODE_ROW(DDERR_BLTFASTCANTCLIP,
                 "A DirectDrawClipper object is attached to a source surface that has passed into a call "
                 "to the IDirectDrawSurface7::BltFast method."),
    GFX_CODE_ROW(DDERR_NOBLTHW, "No blitter hardware is present."),
    GFX_CODE_ROW(DDERR_NODDROPSHW, "No DirectDraw raster-operation (ROP) hardware is available."),
    GFX_CODE_ROW(DDERR_OVERLAYNOTVISIBLE,
                 "The IDirectDrawSurface7::GetOverlayPosition method was called on a hidden overlay."),
    GFX_CODE_ROW(DDERR_NOOVERLAYDEST,
                 "The IDirectDrawSurface7::GetOverlayPosition method was called on an overlay for which "
                 "no destination has been set."),
    GFX_CODE_ROW(DDERR_INVALIDPOSITION, "The position of the overlay on the destination is no longer legal."),
    GFX_CODE_ROW(DDERR_NOTAOVERLAYSURFACE, "An overlay component was called for a surface that is not an "
                                           "overlay surface."),
    GFX_CODE_ROW(DDERR_EXCLUSIVEMODEALREADYSET,
                 "An attempt was made to set the cooperative level when it was already set to exclusive."),
    GFX_CODE_ROW(DDERR_NOTFLIPPABLE, "An attempt was made to flip a surface that cannot be flipped."),
    GFX_CODE_ROW(DDERR_CANTDUPLICATE,
                 "Primary and 3-D surfaces, or surfaces that are implicitly created, cannot be duplicated."),
    GFX_CODE_ROW(DDERR_NOTLOCKED, "An attempt was made to unlock a surface that was not locked."),
    GFX_CODE_ROW(DDERR_CANTCREATEDC, "Windows cannot create any more device contexts (DCs), or a DC was "
                                     "requested for a palette-indexed surface without a palette."),
    GFX_CODE_ROW(DDERR_NODC, "No device context (DC) has ever been created for this surface."),
    GFX_CODE_ROW(DDERR_WRONGMODE, "This surface cannot be restored because it was created in a different "
                                  "mode."),
    GFX_CODE_ROW(DDERR_IMPLICITLYCREATED, "The surface cannot be restored because it is an implicitly "
                                          "created surface."),
    GFX_CODE_ROW(DDERR_NOTPALETTIZED, "The surface being used is not a palette-based surface."),
    GFX_CODE_ROW(DDERR_UNSUPPORTEDMODE, "The display is currently in an unsupported mode."),
    GFX_CODE_ROW(DDERR_NOMIPMAPHW,
                 "No mipmap-capable texture-mapping hardware is present or available, so the operation "
                 "cannot be carried out."),
    GFX_CODE_ROW(DDERR_INVALIDSURFACETYPE, "The surface was of the wrong type for the requested operation."),
    GFX_CODE_ROW(DDERR_NOOPTIMIZEHW, "The device does not support optimized surfaces."),
    GFX_CODE_ROW(DDERR_NOTLOADED, "The surface is an optimized surface, but it has not yet been allocated "
                                  "any memory."),
    GFX_CODE_ROW(DDERR_NOFOCUSWINDOW,
                 "An attempt was made to create or set a device window without first setting the focus "
                 "window."),
    GFX_CODE_ROW(DDERR_DCALREADYCREATED, "A device context (DC) has already been returned for this surface. "
                                         "Only one DC can be retrieved for each surface."),
    GFX_CODE_ROW(DDERR_NONONLOCALVIDMEM,
                 "An attempt was made to allocate nonlocal video memory from a device that does not "
                 "support nonlocal video memory."),
    GFX_CODE_ROW(DDERR_CANTPAGELOCK, "An attempt to page-lock a surface failed. Page locking does not work "
                                     "on a display-memory surface or an emulated primary surface."),
    GFX_CODE_ROW(DDERR_CANTPAGEUNLOCK,
                 "An attempt to page-unlock a surface failed. Page unlocking does not work on a "
                 "display-memory surface or an emulated primary surface."),
    GFX_CODE_ROW(DDERR_NOTPAGELOCKED, "An attempt was made to page-unlock a surface with no outstanding page "
                                      "locks."),
    GFX_CODE_ROW(DDERR_MOREDATA, "There is more data available than the specified buffer size can hold."),
    GFX_CODE_ROW(DDERR_EXPIRED, "The data has expired and is therefore no longer valid."),
    GFX_CODE_ROW(DDERR_TESTFINISHED,
                 "New for DirectX 7.0. When returned by the IDirectDraw7::StartModeTest method, this value "
                 "means that no test could be initiated because all the modes to be tested have already "
                 "been tested. When returned by the IDirectDraw7::EvaluateMode method, it means that the "
                 "mode test has finished."),
    GFX_CODE_ROW(DDERR_NEWMODE,
                 "New for DirectX 7.0. When returned by the IDirectDraw7::StartModeTest method, this value "
                 "means that the mode being tested has been rejected. When returned by the "
                 "IDirectDraw7::EvaluateMode method, it means that the mode being tested is not yet "
                 "decided and the display has been switched to the next mode to be tested."),
    GFX_CODE_ROW(DDERR_VIDEONOTACTIVE, "The video port is not active."),
    GFX_CODE_ROW(DDERR_NOMONITORINFORMATION,
                 "New for DirectX 7.0. Testing cannot proceed because the monitor has no associated EDID "
                 "data."),
    GFX_CODE_ROW(DDERR_NODRIVERSUPPORT, "New for DirectX 7.0. Testing cannot proceed because the display "
                                        "adapter driver does not enumerate refresh rates."),
    GFX_CODE_ROW(DDERR_DEVICEDOESNTOWNSURFACE, "Surfaces created by one DirectDraw device cannot be used "
                                               "directly by another DirectDraw device."),
};

#undef GFX_CODE_ROW

constexpr std::size_t kCodeCount = sizeof(kCodeTable) / sizeof(kCodeTable[0]);

constexpr bool strictlyAscending() {
    for (std::size_t i = 1; i < kCodeCount; ++i)
        if (kCodeTable[i - 1].code >= kCodeTable[i].code) return false;
    return true;
}
static_assert(kCodeCount == 118, "one row per DirectDraw 7 result code");
static_assert(strictlyAscending(), "the binary search needs rows sorted by unsigned code, without repeats");

constexpr CodeRow_s kUnknownRow = {0, "UNKNOWN", "An unknown error occurred."};

const CodeRow_s& findRow(uint32_t code) {
    std::size_t low = 0;
    std::size_t high = kCodeCount;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (kCodeTable[mid].code < code)
            low = mid + 1;
        else
            high = mid;
    }
    return low < kCodeCount && kCodeTable[low].code == code ? kCodeTable[low] : kUnknownRow;
}

} // namespace

HRESULT gfxDirectDraw7::_reportError(HRESULT code, const char* context) {
    const CodeRow_s& row = findRow(static_cast<uint32_t>(code));
    qoLogger::log(2, "DirectDraw: %s: ^C00FF00%s^c\n...%s\f", row.name, context ? context : "",
                  row.description);
    return code;
}
