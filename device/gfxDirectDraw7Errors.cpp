// The DirectDraw result-code table behind _reportError.
//
// Invariant: kCodeTable is sorted by code read as an unsigned 32-bit value and no two rows share a
// code; both are checked at compile time, so the binary search below can rely on them.
#include "device/gfxDirectDraw7.h"

#include "host/qoLogger.h"

#include <cstddef>

namespace {

// Turns a DirectDraw result code into a readable log entry. A constant table pairs each code with
// its symbol and a description, and two compile-time checks guard its size and its order. The
// reporting method looks the code up by binary search, logs the row it gets and hands the same
// code back, so a caller can report and return in one expression. A code without a row gets a
// shared fallback row, so the lookup always has something to log. Nothing here changes at run
// time, so no set-up has to come first.
struct CodeRow {
    // Unsigned because HRESULT is a signed type in which failure codes are negative. Read as
    // signed numbers they would sort before DD_OK; read as unsigned ones DD_OK, which is 0, comes
    // first and the failures follow from 0x80004001 upwards.
    uint32_t code;
    // Points at a string literal, as the description does, so both texts last as long as the
    // program and nobody frees them.
    const char* name;
    const char* description;
};

// The # operator takes the argument as it is spelled, before macro expansion, so the row's name
// reads DDERR_GENERIC while the cast beside it gets the numeric value. The symbol must therefore
// be given to this macro directly: passed through another macro it would be expanded first, and
// the name would become the text of its definition. The cast is needed as well, because braces do
// not allow a negative constant to be narrowed silently to an unsigned field.
#define GFX_CODE_ROW(symbol, text)                                                                           \
    { static_cast<uint32_t>(symbol), #symbol, text }

// Rows stand in the order of their numeric values, not of their names: DD_OK (0),
// DDERR_UNSUPPORTED (0x80004001), DDERR_GENERIC (0x80004005) and so on. A new row goes where its
// value belongs, and the expected count below must rise with it. Texts split over several lines
// are adjacent literals that the compiler joins, so each piece needs its own blank at the seam. In
// the DDERR_NOVSYNCHW text the hexadecimal escape ends after two digits only because the letter
// after it is not a hexadecimal digit.
constexpr CodeRow kCodeTable[] = {
    GFX_CODE_ROW(DD_OK, "The request completed successfully."),
    GFX_CODE_ROW(DDERR_UNSUPPORTED, "The object or its driver does not offer this operation."),
    GFX_CODE_ROW(DDERR_GENERIC, "There is an undefined error condition."),
    GFX_CODE_ROW(DDERR_NOTINITIALIZED,
                 "The DirectDraw object was used before it was initialized; an object obtained through COM "
                 "must be initialized before any other method is called."),
    GFX_CODE_ROW(DDERR_OUTOFMEMORY,
                 "There is not enough system memory for DirectDraw to complete the operation."),
    GFX_CODE_ROW(DDERR_INVALIDPARAMS, "At least one argument passed to the method is not valid."),
    GFX_CODE_ROW(DDERR_ALREADYINITIALIZED,
                 "The object was initialized before and cannot be initialized a second time."),
    GFX_CODE_ROW(DDERR_CANNOTATTACHSURFACE,
                 "The surface cannot be attached to the surface it was offered to."),
    GFX_CODE_ROW(DDERR_CANNOTDETACHSURFACE,
                 "The surface cannot be detached from the surface it is attached to."),
    GFX_CODE_ROW(DDERR_CURRENTLYNOTAVAIL, "The support asked for is not available at the moment."),
    GFX_CODE_ROW(DDERR_EXCEPTION, "An exception was raised while DirectDraw carried out the operation."),
    GFX_CODE_ROW(DDERR_HEIGHTALIGN,
                 "The height of the rectangle is not a multiple of the alignment the device requires."),
    GFX_CODE_ROW(DDERR_INCOMPATIBLEPRIMARY,
                 "The primary surface asked for does not match the primary surface that already exists."),
    GFX_CODE_ROW(DDERR_INVALIDCAPS, "The capability flags passed in are not valid or contradict each other."),
    GFX_CODE_ROW(DDERR_INVALIDCLIPLIST, "The clip list given is not one that DirectDraw can use."),
    GFX_CODE_ROW(DDERR_INVALIDMODE, "DirectDraw does not support the requested mode."),
    GFX_CODE_ROW(DDERR_INVALIDOBJECT, "The pointer passed in does not refer to a valid DirectDraw object."),
    GFX_CODE_ROW(DDERR_INVALIDPIXELFORMAT, "The pixel format given is not a valid one."),
    GFX_CODE_ROW(DDERR_INVALIDRECT, "The provided rectangle was invalid."),
    GFX_CODE_ROW(DDERR_LOCKEDSURFACES, "The operation cannot proceed while surfaces are locked. Unlock every "
                                       "surface and make the call again."),
    GFX_CODE_ROW(DDERR_NO3D, "Neither 3-D hardware nor 3-D emulation is available."),
    GFX_CODE_ROW(DDERR_NOALPHAHW,
                 "The operation needs alpha-blending hardware, and none is present or free."),
    GFX_CODE_ROW(DDERR_NOSTEREOHARDWARE, "No stereo display hardware is present or available."),
    GFX_CODE_ROW(DDERR_NOSURFACELEFT, "No hardware is present that can hold stereo surfaces."),
    GFX_CODE_ROW(DDERR_NOCLIPLIST, "There is no clip list to hand back."),
    GFX_CODE_ROW(DDERR_NOCOLORCONVHW,
                 "The operation needs color-conversion hardware, and none is present or free."),
    GFX_CODE_ROW(DDERR_NOCOOPERATIVELEVELSET, "An object was to be created before the cooperative level was "
                                              "set with IDirectDraw7::SetCooperativeLevel."),
    GFX_CODE_ROW(DDERR_NOCOLORKEY, "The surface has no color key set."),
    GFX_CODE_ROW(DDERR_NOCOLORKEYHW,
                 "The operation needs hardware support for destination color keys, and there is none."),
    GFX_CODE_ROW(DDERR_NODIRECTDRAWSUPPORT, "The display driver in use does not support DirectDraw."),
    GFX_CODE_ROW(DDERR_NOEXCLUSIVEMODE, "The operation requires the application to have exclusive mode, but "
                                        "the application does not have exclusive mode."),
    GFX_CODE_ROW(DDERR_NOFLIPHW, "The hardware cannot flip visible surfaces."),
    GFX_CODE_ROW(DDERR_NOGDI, "GDI is not present."),
    GFX_CODE_ROW(DDERR_NOMIRRORHW, "The operation needs mirroring hardware, and none is present or free."),
    GFX_CODE_ROW(DDERR_NOTFOUND, "The item asked for does not exist."),
    GFX_CODE_ROW(DDERR_NOOVERLAYHW, "The operation needs overlay hardware, and none is present or free."),
    GFX_CODE_ROW(DDERR_OVERLAPPINGRECTS,
                 "A copy within one surface was asked for between two rectangles that share pixels."),
    GFX_CODE_ROW(
        DDERR_NORASTEROPHW,
        "The operation needs raster-operation hardware of a suitable kind, and none is present or free."),
    GFX_CODE_ROW(DDERR_NOROTATIONHW, "The operation needs rotation hardware, and none is present or free."),
    GFX_CODE_ROW(DDERR_NOSTRETCHHW,
                 "The hardware cannot stretch, so a blit that changes the size cannot be done."),
    GFX_CODE_ROW(DDERR_NOT4BITCOLOR,
                 "The operation needs a surface with a 4-bit color palette, and this surface has none."),
    GFX_CODE_ROW(
        DDERR_NOT4BITCOLORINDEX,
        "The operation needs a surface with a 4-bit palette of color indices, and this surface has none."),
    GFX_CODE_ROW(DDERR_NOT8BITCOLOR,
                 "The operation needs a surface with an 8-bit color palette, and this surface has none."),
    GFX_CODE_ROW(DDERR_NOTEXTUREHW,
                 "The operation needs texture-mapping hardware, and none is present or free."),
    GFX_CODE_ROW(DDERR_NOVSYNCHW,
                 "There is no hardware support for vertical blank\x96synchronized operations."),
    GFX_CODE_ROW(DDERR_NOZBUFFERHW, "The hardware has no z-buffer support, so a z-buffer can neither be "
                                    "created in display memory nor take part in a blit."),
    GFX_CODE_ROW(DDERR_NOZOVERLAYHW, "The hardware cannot order overlays by depth, so the overlay surfaces "
                                     "cannot be layered by their z-order."),
    GFX_CODE_ROW(DDERR_OUTOFCAPS, "The hardware that the operation needs is already taken."),
    GFX_CODE_ROW(DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough display memory to perform the "
                                         "operation."),
    GFX_CODE_ROW(DDERR_OVERLAYCANTCLIP, "The hardware cannot clip overlays."),
    GFX_CODE_ROW(DDERR_OVERLAYCOLORKEYONLYONEACTIVE,
                 "An overlay can have only one color key active at a time."),
    GFX_CODE_ROW(DDERR_PALETTEBUSY, "The palette cannot be accessed because another thread holds it locked."),
    GFX_CODE_ROW(DDERR_COLORKEYNOTSET, "The operation needs a source color key, and none was given."),
    GFX_CODE_ROW(DDERR_SURFACEALREADYATTACHED,
                 "The surface is already attached to the surface it was to be attached to."),
    GFX_CODE_ROW(DDERR_SURFACEALREADYDEPENDENT,
                 "The surface already depends on the surface it was to be made dependent on."),
    GFX_CODE_ROW(DDERR_SURFACEBUSY,
                 "Access to the surface is refused because the surface is locked by another thread."),
    GFX_CODE_ROW(DDERR_CANTLOCKSURFACE, "The surface cannot be locked: the primary surface was to be locked "
                                        "without access to display memory."),
    GFX_CODE_ROW(DDERR_SURFACEISOBSCURED, "The surface cannot be accessed because it is covered."),
    GFX_CODE_ROW(DDERR_SURFACELOST,
                 "Access to the surface is refused because the surface memory is gone. Call the "
                 "IDirectDrawSurface7::Restore method on this surface to restore the memory associated with "
                 "it."),
    GFX_CODE_ROW(DDERR_SURFACENOTATTACHED, "The surface asked for is not attached."),
    GFX_CODE_ROW(DDERR_TOOBIGHEIGHT, "The height asked for is larger than DirectDraw allows."),
    GFX_CODE_ROW(DDERR_TOOBIGSIZE, "The size asked for is larger than DirectDraw allows. The width and the "
                                   "height may each be acceptable on their own."),
    GFX_CODE_ROW(DDERR_TOOBIGWIDTH, "The width asked for is larger than DirectDraw allows."),
    GFX_CODE_ROW(DDERR_UNSUPPORTEDFORMAT, "DirectDraw does not support the pixel format asked for."),
    GFX_CODE_ROW(DDERR_UNSUPPORTEDMASK,
                 "DirectDraw does not support the channel masks of the pixel format asked for."),
    GFX_CODE_ROW(DDERR_INVALIDSTREAM, "The stream given holds data that is not valid."),
    GFX_CODE_ROW(DDERR_VERTICALBLANKINPROGRESS, "The display is in its vertical blank."),
    GFX_CODE_ROW(DDERR_WASSTILLDRAWING, "The previous blit operation that is transferring information to or "
                                        "from this surface is incomplete."),
    GFX_CODE_ROW(
        DDERR_DDSCAPSCOMPLEXREQUIRED,
        "New for DirectX 7.0. This kind of surface can only be created with the DDSCAPS_COMPLEX flag."),
    GFX_CODE_ROW(DDERR_XALIGN, "The left or right edge of the rectangle does not lie on the horizontal "
                               "boundary the device requires."),
    GFX_CODE_ROW(DDERR_INVALIDDIRECTDRAWGUID,
                 "The GUID passed to DirectDrawCreateEx does not name a DirectDraw driver."),
    GFX_CODE_ROW(DDERR_DIRECTDRAWALREADYCREATED,
                 "This process has already created a DirectDraw object for this driver."),
    GFX_CODE_ROW(DDERR_NODIRECTDRAWHW, "A DirectDraw object limited to hardware cannot be created, because "
                                       "the driver has no hardware support."),
    GFX_CODE_ROW(DDERR_PRIMARYSURFACEALREADYEXISTS,
                 "A second primary surface was asked for while one made by this program still exists."),
    GFX_CODE_ROW(DDERR_NOEMULATION, "No software emulation is available for the operation."),
    GFX_CODE_ROW(
        DDERR_REGIONTOOSMALL,
        "The region buffer given to IDirectDrawClipper::GetClipList is too small for the clip list."),
    GFX_CODE_ROW(DDERR_CLIPPERISUSINGHWND,
                 "A clip list cannot be set on a clipper that already follows a window."),
    GFX_CODE_ROW(DDERR_NOCLIPPERATTACHED, "The surface has no clipper attached."),
    GFX_CODE_ROW(DDERR_NOHWND, "No window handle is known: either a clipper needs one to notify, or the "
                               "cooperative level was set without one."),
    GFX_CODE_ROW(DDERR_HWNDSUBCLASSED, "DirectDraw cannot restore its state because the window of the "
                                       "cooperative level has been subclassed."),
    GFX_CODE_ROW(DDERR_HWNDALREADYSET, "The window of the cooperative level is already set. It cannot change "
                                       "while the process holds surfaces or palettes."),
    GFX_CODE_ROW(DDERR_NOPALETTEATTACHED, "The surface has no palette attached."),
    GFX_CODE_ROW(DDERR_NOPALETTEHW, "The hardware does not support 16-color or 256-color palettes."),
    GFX_CODE_ROW(
        DDERR_BLTFASTCANTCLIP,
        "IDirectDrawSurface7::BltFast cannot clip, and a surface passed to it has a clipper attached."),
    GFX_CODE_ROW(DDERR_NOBLTHW, "There is no blitting hardware."),
    GFX_CODE_ROW(DDERR_NODDROPSHW, "There is no hardware for DirectDraw raster operations."),
    GFX_CODE_ROW(DDERR_OVERLAYNOTVISIBLE,
                 "IDirectDrawSurface7::GetOverlayPosition was called on an overlay that is hidden."),
    GFX_CODE_ROW(
        DDERR_NOOVERLAYDEST,
        "IDirectDrawSurface7::GetOverlayPosition was called on an overlay that has no destination yet."),
    GFX_CODE_ROW(DDERR_INVALIDPOSITION,
                 "The overlay cannot stay where it was placed on the surface it is shown on."),
    GFX_CODE_ROW(DDERR_NOTAOVERLAYSURFACE,
                 "An overlay operation was called on a surface that is not an overlay."),
    GFX_CODE_ROW(DDERR_EXCLUSIVEMODEALREADYSET,
                 "The cooperative level cannot be set because exclusive mode is already in force."),
    GFX_CODE_ROW(DDERR_NOTFLIPPABLE, "The surface cannot be flipped."),
    GFX_CODE_ROW(DDERR_CANTDUPLICATE, "The surface cannot be duplicated: primary surfaces, 3-D surfaces and "
                                      "implicitly created surfaces never can."),
    GFX_CODE_ROW(DDERR_NOTLOCKED, "The surface to be unlocked is not locked."),
    GFX_CODE_ROW(DDERR_CANTCREATEDC,
                 "No device context can be created, either because Windows has run out of them or because a "
                 "palette-indexed surface without a palette asked for one."),
    GFX_CODE_ROW(DDERR_NODC, "This surface has never had a device context created for it."),
    GFX_CODE_ROW(DDERR_WRONGMODE, "This surface cannot be restored because it was created in a different "
                                  "mode."),
    GFX_CODE_ROW(DDERR_IMPLICITLYCREATED,
                 "The surface was created implicitly along with another and cannot be restored on its own."),
    GFX_CODE_ROW(DDERR_NOTPALETTIZED, "The surface does not use a palette."),
    GFX_CODE_ROW(DDERR_UNSUPPORTEDMODE, "The display is in a mode that DirectDraw does not support."),
    GFX_CODE_ROW(DDERR_NOMIPMAPHW,
                 "The operation needs texture hardware that handles mipmaps, and none is present or free."),
    GFX_CODE_ROW(DDERR_INVALIDSURFACETYPE, "The surface is of a type that the operation cannot work on."),
    GFX_CODE_ROW(DDERR_NOOPTIMIZEHW, "The device has no support for optimized surfaces."),
    GFX_CODE_ROW(DDERR_NOTLOADED, "The optimized surface has not been given any memory yet."),
    GFX_CODE_ROW(DDERR_NOFOCUSWINDOW,
                 "A device window was to be created or set before the focus window was set."),
    GFX_CODE_ROW(DDERR_DCALREADYCREATED, "A device context for this surface has already been handed out. A "
                                         "surface gives out only one at a time."),
    GFX_CODE_ROW(DDERR_NONONLOCALVIDMEM, "Nonlocal video memory was asked for from a device that has none."),
    GFX_CODE_ROW(DDERR_CANTPAGELOCK, "The surface could not be page-locked. Surfaces in display memory and "
                                     "emulated primary surfaces cannot be page-locked."),
    GFX_CODE_ROW(DDERR_CANTPAGEUNLOCK, "The surface could not be page-unlocked, which surfaces in display "
                                       "memory and emulated primary surfaces never can be."),
    GFX_CODE_ROW(DDERR_NOTPAGELOCKED, "The surface to be page-unlocked holds no page lock."),
    GFX_CODE_ROW(DDERR_MOREDATA, "The buffer passed in is too small for everything there is to return."),
    GFX_CODE_ROW(DDERR_EXPIRED, "The data is out of date and no longer valid."),
    GFX_CODE_ROW(DDERR_TESTFINISHED,
                 "New for DirectX 7.0. Returned by IDirectDraw7::StartModeTest, it says that there was "
                 "nothing left to test, every mode on the list having been tested already. Returned by "
                 "IDirectDraw7::EvaluateMode, it says that the mode test has come to its end."),
    GFX_CODE_ROW(
        DDERR_NEWMODE,
        "New for DirectX 7.0. Returned by IDirectDraw7::StartModeTest, it says that the mode being tried was "
        "turned down. Returned by IDirectDraw7::EvaluateMode, it says that the mode being tried is still "
        "undecided and that the display has already switched to the next mode on the list."),
    GFX_CODE_ROW(DDERR_VIDEONOTACTIVE, "The video port is not running."),
    GFX_CODE_ROW(
        DDERR_NOMONITORINFORMATION,
        "New for DirectX 7.0. The mode test cannot go on because the monitor provides no EDID data."),
    GFX_CODE_ROW(DDERR_NODRIVERSUPPORT, "New for DirectX 7.0. Testing cannot proceed because the display "
                                        "adapter driver does not enumerate refresh rates."),
    GFX_CODE_ROW(DDERR_DEVICEDOESNTOWNSURFACE, "Surfaces created by one DirectDraw device cannot be used "
                                               "directly by another DirectDraw device."),
};

#undef GFX_CODE_ROW

// Taken from the array itself, so the search bounds follow the table when rows are added or
// removed.
constexpr std::size_t kCodeCount = sizeof(kCodeTable) / sizeof(kCodeTable[0]);

// Declared constexpr so that the assertion below can run it in the compiler; it costs nothing when
// the program starts. It looks at neighbours only, which is enough, because if each row is above
// the one before it, the whole table is in order.
constexpr bool strictlyAscending() {
    // Starts at 1 because each row is compared with its predecessor. The comparison is "greater or
    // equal", so equal codes fail as well as swapped ones: with DDERR_GENERIC placed before
    // DDERR_UNSUPPORTED, 0x80004005 >= 0x80004001 holds and the result is false.
    for (std::size_t i = 1; i < kCodeCount; ++i)
        if (kCodeTable[i - 1].code >= kCodeTable[i].code) return false;
    return true;
}
// Catches a row that was dropped or added by accident, which the order check cannot see: a sorted
// table with one row taken out is still sorted. It compares the number only, not which codes are
// present.
static_assert(kCodeCount == 118, "one row per DirectDraw 7 result code");
// Without this order the search could step past a row that exists and report its code as unknown.
// Repeats are refused because the search would only ever reach the first of two equal rows.
static_assert(strictlyAscending(), "the binary search needs rows sorted by unsigned code, without repeats");

// Stands outside the table so that it cannot be found by a code. Its own code field is only a
// filler and equals DD_OK, so a caller must recognise an unknown code by other means than that
// field.
constexpr CodeRow kUnknownRow = {0, "UNKNOWN", "An unknown error occurred."};

// Finds the first row whose code is not below the one asked for, then checks whether it is an
// exact match. The reference returned refers to a constant with static storage, either a table row
// or the fallback row, so it stays valid after the call.
const CodeRow& findRow(uint32_t code) {
    std::size_t low = 0;
    // One past the last row, since the range searched runs from low up to but not including high.
    // Rows before low are known to be smaller than the code, rows from high on are known not to
    // be.
    std::size_t high = kCodeCount;
    while (low < high) {
        // Written as a distance added to low, so the sum cannot overflow. For DD_OK the probes are
        // 59, 29, 14, 7, 3, 1 and 0, after which low and high are both 0 and the loop ends on the
        // right row.
        const std::size_t mid = low + (high - low) / 2;
        // A row that is smaller is ruled out together with everything before it, hence mid + 1.
        // Otherwise mid may be the answer and stays reachable as the new high. Either way the
        // range shrinks, so the loop ends.
        if (kCodeTable[mid].code < code)
            low = mid + 1;
        else
            high = mid;
    }
    // The bound is tested first because a code above the last row, such as 0xFFFFFFFF, ends with
    // low at 118, one past the table. A code that falls between two rows ends on the next larger
    // one: 1 stops at DDERR_UNSUPPORTED, the comparison fails, and the fallback row is returned.
    return low < kCodeCount && kCodeTable[low].code == code ? kCodeTable[low] : kUnknownRow;
}

} // namespace

HRESULT gfxDirectDraw7::_reportError(HRESULT code, const char* context) {
    // The cast keeps the bit pattern, so a negative HRESULT becomes the same unsigned value that
    // the table holds.
    const CodeRow& row = findRow(static_cast<uint32_t>(code));
    // A null context is replaced by an empty text because printf-style formatting has no defined
    // result for a null string. The arguments follow the order of the placeholders: symbol,
    // context, description. A failed GetCaps with DDERR_GENERIC thus names that symbol and
    // "s_getCaps()" first and puts the description on a second line after three dots.
    qoLogger::log(2, "DirectDraw: %s: ^C00FF00%s^c\n...%s\f", row.name, context ? context : "",
                  row.description);
    // Handed back unchanged, also when the code was unknown. The number itself is not part of the
    // logged text, so this return value is where it can still be read.
    return code;
}
