// The part of the DirectDraw 7 API that the plug-in uses, declared for the software stand-in.
// Names, field orders, signatures and constant values are the platform's; the implementation
// lives in softdd. Interfaces are abstract classes with the COM method names and argument lists,
// so code written against them compiles unchanged against the platform's own headers.
#pragma once

#include "windows.h"

// ---- result codes -------------------------------------------------------------------------
#define _FACDD 0x876
// Bit 31 marks failure, bits 16 and up hold the facility, and the low 16 bits hold the code, so a
// code above 0xFFFF would spill into the facility. For code 450 (0x1C2) this gives 0x80000000 |
// 0x08760000 | 0x1C2 = 0x887601C2, which is negative as an HRESULT, so FAILED is true for it. The
// unsigned operands keep the sign bit out of signed arithmetic until the final cast.
#define MAKE_DDHRESULT(code)                                                                                 \
    static_cast<HRESULT>(0x80000000u | static_cast<uint32_t>(_FACDD) << 16 | static_cast<uint32_t>(code))

#define DD_OK S_OK
// This is 1, a success code: SUCCEEDED accepts it, so a caller that must tell it from DD_OK has to
// compare for equality.
#define DD_FALSE S_FALSE
// This and the next four aliases have the same values as general HRESULTs, not facility 0x876. A
// test on the facility bits would miss them, and a switch that lists both DDERR_UNSUPPORTED and
// E_NOTIMPL does not compile because the case labels are equal.
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_GENERIC E_FAIL
#define DDERR_NOTINITIALIZED CO_E_NOTINITIALIZED
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_ALREADYINITIALIZED MAKE_DDHRESULT(5)
#define DDERR_CANNOTATTACHSURFACE MAKE_DDHRESULT(10)
#define DDERR_CANNOTDETACHSURFACE MAKE_DDHRESULT(20)
#define DDERR_CURRENTLYNOTAVAIL MAKE_DDHRESULT(40)
#define DDERR_EXCEPTION MAKE_DDHRESULT(55)
#define DDERR_HEIGHTALIGN MAKE_DDHRESULT(90)
#define DDERR_INCOMPATIBLEPRIMARY MAKE_DDHRESULT(95)
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_INVALIDCLIPLIST MAKE_DDHRESULT(110)
#define DDERR_INVALIDMODE MAKE_DDHRESULT(120)
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_LOCKEDSURFACES MAKE_DDHRESULT(160)
#define DDERR_NO3D MAKE_DDHRESULT(170)
#define DDERR_NOALPHAHW MAKE_DDHRESULT(180)
#define DDERR_NOSTEREOHARDWARE MAKE_DDHRESULT(181)
#define DDERR_NOSURFACELEFT MAKE_DDHRESULT(182)
#define DDERR_NOCLIPLIST MAKE_DDHRESULT(205)
#define DDERR_NOCOLORCONVHW MAKE_DDHRESULT(210)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_NOCOLORKEY MAKE_DDHRESULT(215)
#define DDERR_NOCOLORKEYHW MAKE_DDHRESULT(220)
#define DDERR_NODIRECTDRAWSUPPORT MAKE_DDHRESULT(222)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOFLIPHW MAKE_DDHRESULT(230)
#define DDERR_NOGDI MAKE_DDHRESULT(240)
#define DDERR_NOMIRRORHW MAKE_DDHRESULT(250)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_NOOVERLAYHW MAKE_DDHRESULT(260)
#define DDERR_OVERLAPPINGRECTS MAKE_DDHRESULT(270)
#define DDERR_NORASTEROPHW MAKE_DDHRESULT(280)
#define DDERR_NOROTATIONHW MAKE_DDHRESULT(290)
#define DDERR_NOSTRETCHHW MAKE_DDHRESULT(310)
#define DDERR_NOT4BITCOLOR MAKE_DDHRESULT(316)
#define DDERR_NOT4BITCOLORINDEX MAKE_DDHRESULT(317)
#define DDERR_NOT8BITCOLOR MAKE_DDHRESULT(320)
#define DDERR_NOTEXTUREHW MAKE_DDHRESULT(330)
#define DDERR_NOVSYNCHW MAKE_DDHRESULT(335)
#define DDERR_NOZBUFFERHW MAKE_DDHRESULT(340)
#define DDERR_NOZOVERLAYHW MAKE_DDHRESULT(350)
#define DDERR_OUTOFCAPS MAKE_DDHRESULT(360)
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_OVERLAYCANTCLIP MAKE_DDHRESULT(382)
#define DDERR_OVERLAYCOLORKEYONLYONEACTIVE MAKE_DDHRESULT(384)
#define DDERR_PALETTEBUSY MAKE_DDHRESULT(387)
#define DDERR_COLORKEYNOTSET MAKE_DDHRESULT(400)
#define DDERR_SURFACEALREADYATTACHED MAKE_DDHRESULT(410)
#define DDERR_SURFACEALREADYDEPENDENT MAKE_DDHRESULT(420)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_CANTLOCKSURFACE MAKE_DDHRESULT(435)
#define DDERR_SURFACEISOBSCURED MAKE_DDHRESULT(440)
// The surface's memory is gone, not the object: Restore gets memory back, but the pixels must be
// drawn again.
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_SURFACENOTATTACHED MAKE_DDHRESULT(460)
#define DDERR_TOOBIGHEIGHT MAKE_DDHRESULT(470)
#define DDERR_TOOBIGSIZE MAKE_DDHRESULT(480)
#define DDERR_TOOBIGWIDTH MAKE_DDHRESULT(490)
#define DDERR_UNSUPPORTEDFORMAT MAKE_DDHRESULT(510)
#define DDERR_UNSUPPORTEDMASK MAKE_DDHRESULT(520)
#define DDERR_INVALIDSTREAM MAKE_DDHRESULT(521)
#define DDERR_VERTICALBLANKINPROGRESS MAKE_DDHRESULT(537)
// A busy result rather than a broken one: FAILED is true for it, yet the same call can succeed
// when repeated, so code that treats each failure as fatal must test for this value first.
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_DDSCAPSCOMPLEXREQUIRED MAKE_DDHRESULT(542)
#define DDERR_XALIGN MAKE_DDHRESULT(560)
#define DDERR_INVALIDDIRECTDRAWGUID MAKE_DDHRESULT(561)
#define DDERR_DIRECTDRAWALREADYCREATED MAKE_DDHRESULT(562)
#define DDERR_NODIRECTDRAWHW MAKE_DDHRESULT(563)
#define DDERR_PRIMARYSURFACEALREADYEXISTS MAKE_DDHRESULT(564)
#define DDERR_NOEMULATION MAKE_DDHRESULT(565)
#define DDERR_REGIONTOOSMALL MAKE_DDHRESULT(566)
#define DDERR_CLIPPERISUSINGHWND MAKE_DDHRESULT(567)
#define DDERR_NOCLIPPERATTACHED MAKE_DDHRESULT(568)
#define DDERR_NOHWND MAKE_DDHRESULT(569)
#define DDERR_HWNDSUBCLASSED MAKE_DDHRESULT(570)
#define DDERR_HWNDALREADYSET MAKE_DDHRESULT(571)
#define DDERR_NOPALETTEATTACHED MAKE_DDHRESULT(572)
#define DDERR_NOPALETTEHW MAKE_DDHRESULT(573)
#define DDERR_BLTFASTCANTCLIP MAKE_DDHRESULT(574)
#define DDERR_NOBLTHW MAKE_DDHRESULT(575)
#define DDERR_NODDROPSHW MAKE_DDHRESULT(576)
#define DDERR_OVERLAYNOTVISIBLE MAKE_DDHRESULT(577)
#define DDERR_NOOVERLAYDEST MAKE_DDHRESULT(578)
#define DDERR_INVALIDPOSITION MAKE_DDHRESULT(579)
#define DDERR_NOTAOVERLAYSURFACE MAKE_DDHRESULT(580)
#define DDERR_EXCLUSIVEMODEALREADYSET MAKE_DDHRESULT(581)
#define DDERR_NOTFLIPPABLE MAKE_DDHRESULT(582)
#define DDERR_CANTDUPLICATE MAKE_DDHRESULT(583)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_CANTCREATEDC MAKE_DDHRESULT(585)
#define DDERR_NODC MAKE_DDHRESULT(586)
#define DDERR_WRONGMODE MAKE_DDHRESULT(587)
#define DDERR_IMPLICITLYCREATED MAKE_DDHRESULT(588)
#define DDERR_NOTPALETTIZED MAKE_DDHRESULT(589)
#define DDERR_UNSUPPORTEDMODE MAKE_DDHRESULT(590)
#define DDERR_NOMIPMAPHW MAKE_DDHRESULT(591)
#define DDERR_INVALIDSURFACETYPE MAKE_DDHRESULT(592)
#define DDERR_NOOPTIMIZEHW MAKE_DDHRESULT(600)
#define DDERR_NOTLOADED MAKE_DDHRESULT(601)
#define DDERR_NOFOCUSWINDOW MAKE_DDHRESULT(602)
#define DDERR_DCALREADYCREATED MAKE_DDHRESULT(620)
#define DDERR_NONONLOCALVIDMEM MAKE_DDHRESULT(630)
#define DDERR_CANTPAGELOCK MAKE_DDHRESULT(640)
#define DDERR_CANTPAGEUNLOCK MAKE_DDHRESULT(660)
#define DDERR_NOTPAGELOCKED MAKE_DDHRESULT(680)
#define DDERR_MOREDATA MAKE_DDHRESULT(690)
#define DDERR_EXPIRED MAKE_DDHRESULT(691)
#define DDERR_TESTFINISHED MAKE_DDHRESULT(692)
#define DDERR_NEWMODE MAKE_DDHRESULT(693)
#define DDERR_VIDEONOTACTIVE MAKE_DDHRESULT(695)
#define DDERR_NOMONITORINFORMATION MAKE_DDHRESULT(696)
#define DDERR_NODRIVERSUPPORT MAKE_DDHRESULT(697)
#define DDERR_DEVICEDOESNTOWNSURFACE MAKE_DDHRESULT(699)

// ---- flags ---------------------------------------------------------------------------------
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
// Excludes DDSCL_EXCLUSIVE and DDSCL_FULLSCREEN.
#define DDSCL_NORMAL 0x00000008u
// Goes together with DDSCL_FULLSCREEN, giving 0x01 | 0x10 = 0x11.
#define DDSCL_EXCLUSIVE 0x00000010u
#define DDSCL_ALLOWMODEX 0x00000040u

// The DDSD bits go in DDSURFACEDESC2::dwFlags and tell which fields carry a value; a field that is
// filled in without its bit does not count. A request for a primary surface with back buffers sets
// DDSD_CAPS | DDSD_BACKBUFFERCOUNT = 0x21.
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
// Also settles how a union is read: with this bit the slot shared with dwMipMapCount holds
// dwRefreshRate.
#define DDSD_REFRESHRATE 0x00020000u

// Used as a search key too: GetAttachedSurface called on the front surface with this bit finds the
// back buffer of the chain.
#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_COMPLEX 0x00000008u
// A flipping primary chain combines this with DDSCAPS_COMPLEX and DDSCAPS_PRIMARYSURFACE: 0x10 |
// 0x08 | 0x200 = 0x218.
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_FRONTBUFFER 0x00000020u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_VISIBLE 0x00008000u
#define DDSCAPS_LOCALVIDMEM 0x10000000u

// Says that the RGB members of the DDPIXELFORMAT unions are the ones in use: dwRGBBitCount and the
// red, green and blue masks.
#define DDPF_RGB 0x00000040u

#define DDCAPS_BLT 0x00000040u
#define DDCAPS_BLTSTRETCH 0x00000200u
#define DDCAPS_BLTCOLORFILL 0x04000000u
#define DDCAPS_CANCLIP 0x20000000u
#define DDCAPS_CANCLIPSTRETCHED 0x40000000u
#define DDCAPS_CANBLTSYSMEM 0x80000000u

// Special values of DirectDrawCreateEx's GUID pointer: not addresses.
#define DDCREATE_HARDWAREONLY ((GUID*)1)
// Code that receives the GUID pointer must compare it with these two values and with null before
// it reads through it.
#define DDCREATE_EMULATIONONLY ((GUID*)2)

// The fill takes its colour from DDBLTFX::dwFillColor, so the fx argument of Blt is required and
// no source surface is used.
#define DDBLT_COLORFILL 0x00000400u
#define DDBLT_WAIT 0x01000000u
#define DDBLT_DONOTWAIT 0x08000000u

// Zero is the absence of the colour key bits, so it cannot be tested with &.
#define DDBLTFAST_NOCOLORKEY 0x00000000u
#define DDBLTFAST_SRCCOLORKEY 0x00000001u
#define DDBLTFAST_DESTCOLORKEY 0x00000002u
// The wait bits differ from one call to another and must not be mixed. DDLOCK_WAIT and DDFLIP_WAIT
// are 0x01, which BltFast would read as DDBLTFAST_SRCCOLORKEY, while DDBLT_WAIT is 0x01000000.
#define DDBLTFAST_WAIT 0x00000010u
#define DDBLTFAST_DONOTWAIT 0x00000020u

#define DDFLIP_WAIT 0x00000001u
// The same bit as DDLOCK_WRITEONLY and DDBLTFAST_DONOTWAIT, so its meaning depends on the method
// it is passed to.
#define DDFLIP_DONOTWAIT 0x00000020u

#define DDLOCK_SURFACEMEMORYPTR 0x00000000u
#define DDLOCK_WAIT 0x00000001u
#define DDLOCK_READONLY 0x00000010u
#define DDLOCK_WRITEONLY 0x00000020u
#define DDLOCK_NOSYSLOCK 0x00000800u
#define DDLOCK_DONOTWAIT 0x00004000u

#define DDENUM_ATTACHEDSECONDARYDEVICES 0x00000001u
#define DDENUM_DETACHEDSECONDARYDEVICES 0x00000002u
#define DDENUM_NONDISPLAYDEVICES 0x00000004u

#define DDEDM_REFRESHRATES 0x00000001u
#define DDEDM_STANDARDVGAMODES 0x00000002u

// Zero stops an enumeration. A mode callback returns HRESULT, so returning DD_OK out of habit,
// which is also 0, ends the enumeration after the first mode; return DDENUMRET_OK to go on.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// ---- structures ----------------------------------------------------------------------------
struct DDCOLORKEY {
    // The two values bound an inclusive range of raw pixel values; for a single colour both are
    // the same.
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

// Eight DWORDs, 32 bytes on 32-bit and 64-bit builds alike. dwFlags decides which member of each
// union is meaningful.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
    };
    union {
        // The masks give each channel's position and width within a pixel. In the common 16-bit
        // 5-6-5 layout they are 0xF800, 0x07E0 and 0x001F, so red is shifted by 11 and has 5 bits.
        // The bit count alone does not tell such layouts apart.
        DWORD dwRBitMask;
        DWORD dwYBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
    };
};
typedef DDPIXELFORMAT* LPDDPIXELFORMAT;

// The one-DWORD form must stay beside DDSCAPS2, because DDCAPS embeds it as ddsOldCaps and a wider
// type there would shift the fields behind it.
struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    union {
        DWORD dwCaps4;
        DWORD dwVolumeDepth;
    };
};
typedef DDSCAPS2* LPDDSCAPS2;

// Declared early because DDBLTFX holds pointers to surfaces before the interface is defined.
class IDirectDrawSurface7;

// Clear the structure and set dwSize before handing it to a call. The same layout serves as a
// request (CreateSurface), as a result (GetSurfaceDesc, Lock) and as the mode passed to an
// enumeration callback.
struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        // Bytes from one row to the next, which can be more than the visible row. At 800 pixels of
        // 32 bits a row needs 3200 bytes, but row y still starts at lpSurface + y * lPitch in byte
        // arithmetic, not at y * 3200.
        LONG lPitch;
        DWORD dwLinearSize;
    };
    union {
        DWORD dwBackBufferCount;
        DWORD dwDepth;
    };
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
        DWORD dwSrcVBHandle;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // Valid only from a successful Lock to the matching Unlock. When Lock was given a rectangle,
    // it points to that rectangle's top left pixel. On 64-bit builds it is aligned to 8 bytes,
    // which helps to widen the structure from 124 to 136 bytes.
    LPVOID lpSurface;
    union {
        DDCOLORKEY ddckCKDestOverlay;
        DWORD dwEmptyFaceColor;
    };
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    union {
        DDPIXELFORMAT ddpfPixelFormat;
        DWORD dwFVF;
    };
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
typedef DDSURFACEDESC2* LPDDSURFACEDESC2;

// The DirectX 7 layout of the capabilities record.
struct DDCAPS {
    // There are no pointers in this structure, so it is 95 DWORDs, 380 bytes, whatever the pointer
    // size.
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    // A byte count in 32 bits, so it cannot express 4 GiB or more.
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    // 256 bits, one for each ternary raster operation: operation n is bit n % 32 of element n /
    // 32. The plain source copy, 0xCC or 204, is bit 12 of element 6.
    DWORD dwRops[8];
    DDSCAPS ddsOldCaps;
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwMinLiveVideoStretch;
    DWORD dwMaxLiveVideoStretch;
    DWORD dwMinHwCodecStretch;
    DWORD dwMaxHwCodecStretch;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    DWORD dwSVBCaps;
    DWORD dwSVBCKeyCaps;
    DWORD dwSVBFXCaps;
    DWORD dwSVBRops[8];
    DWORD dwVSBCaps;
    DWORD dwVSBCKeyCaps;
    DWORD dwVSBFXCaps;
    DWORD dwVSBRops[8];
    DWORD dwSSBCaps;
    DWORD dwSSBCKeyCaps;
    DWORD dwSSBFXCaps;
    DWORD dwSSBRops[8];
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DWORD dwSVBCaps2;
    DWORD dwNLVBCaps;
    DWORD dwNLVBCaps2;
    DWORD dwNLVBCKeyCaps;
    DWORD dwNLVBFXCaps;
    DWORD dwNLVBRops[8];
    DDSCAPS2 ddsCaps;
};
typedef DDCAPS* LPDDCAPS;

// Twenty-five four-byte slots on 32-bit x86. With 8-byte pointers the unions that hold surfaces
// grow and need padding, which makes 128 bytes, so set dwSize with sizeof and not with a literal.
struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    union {
        // On 64-bit builds this covers only half of the union, so clear the structure first and
        // read back only the member that was written.
        DWORD dwZDestConst;
        IDirectDrawSurface7* lpDDSZBufferDest;
    };
    DWORD dwZSrcConstBitDepth;
    union {
        DWORD dwZSrcConst;
        IDirectDrawSurface7* lpDDSZBufferSrc;
    };
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    union {
        DWORD dwAlphaDestConst;
        IDirectDrawSurface7* lpDDSAlphaDest;
    };
    DWORD dwAlphaSrcConstBitDepth;
    union {
        DWORD dwAlphaSrcConst;
        IDirectDrawSurface7* lpDDSAlphaSrc;
    };
    union {
        // A raw pixel in the destination's own format, not a fixed RGB triple: full red is 0xF800
        // on a 5-6-5 surface and 0x00FF0000 where the red mask is 0x00FF0000. Derive it from the
        // surface's masks.
        DWORD dwFillColor;
        DWORD dwFillDepth;
        DWORD dwFillPixel;
        IDirectDrawSurface7* lpDDSPattern;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
typedef DDBLTFX* LPDDBLTFX;

// Every dwSize must hold sizeof the structure as compiled: the sizes below on 32-bit x86; wider
// on 64-bit builds (DDSURFACEDESC2 and DDBLTFX hold pointers), where the stand-in checks those.
#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(DDSURFACEDESC2) == 124, "DDSURFACEDESC2 keeps its 32-bit size");
// A field added, dropped or retyped stops the build here instead of surfacing later as a rejected
// dwSize.
static_assert(sizeof(DDCAPS) == 380, "DDCAPS keeps its DirectX 7 size");
static_assert(sizeof(DDBLTFX) == 100, "DDBLTFX keeps its 32-bit size");
#endif

// ---- interfaces ----------------------------------------------------------------------------
class IUnknown {
public:
    // On success the returned pointer carries its own reference, which the caller must Release.
    // Compatibility is at source level: the classes below declare a subset of the methods, so
    // their virtual table slots differ from the platform's and objects of the two kinds must not
    // be mixed.
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, LPVOID* object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected, so delete through an interface pointer does not compile and Release stays the way
    // to end an object's life. Not virtual, so it adds no entry to the virtual table.
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

class IDirectDrawClipper : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) = 0;

protected:
    // Repeated in each derived interface because the destructor a compiler declares by itself
    // would be public and would allow delete through this type.
    ~IDirectDrawClipper() = default;
};
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;

class IDirectDrawSurface7 : public IUnknown {
public:
    // Rectangles exclude their right and bottom edges, and a null one means the whole surface.
    // Differing sizes stretch the image. On the primary surface the coordinates are the desktop's,
    // so a windowed caller moves its client rectangle with ClientToScreen first.
    virtual HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect,
                                          DWORD flags, LPDDBLTFX fx) = 0;
    // Copies without stretching, so the source rectangle alone sets the size. The position is
    // unsigned: -1 becomes 4294967295 and is not clipped, so callers clip beforehand. A
    // destination with a clipper gives DDERR_BLTFASTCANTCLIP.
    virtual HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source,
                                              LPRECT sourceRect, DWORD trans) = 0;
    // The memory changes places and the interface pointers keep their roles, so the back buffer
    // pointer stays usable but then shows older content. A null override takes the next buffer in
    // the chain.
    virtual HRESULT STDMETHODCALLTYPE Flip(IDirectDrawSurface7* targetOverride, DWORD flags) = 0;
    // Adds a reference to the surface it returns, which the caller must Release.
    virtual HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** attached) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
    // Set desc->dwSize first; the pointer and pitch come back in desc. Each successful call needs
    // one Unlock, also on error paths, since a locked surface cannot be blitted or flipped. The
    // event argument is null.
    virtual HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) = 0;
    // Takes the rectangle that was given to Lock, or null when the whole surface was locked.
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) = 0;

protected:
    ~IDirectDrawSurface7() = default;
};
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;

// The description belongs to the enumeration, so copy what is needed before returning.
typedef HRESULT(WINAPI* LPDDENUMMODESCALLBACK2)(LPDDSURFACEDESC2 desc, LPVOID context);
// The guid is null for the primary display device. Copy the GUID itself, not the pointer, if it is
// to be used after the callback returns.
typedef BOOL(WINAPI* LPDDENUMCALLBACKEXA)(GUID* guid, LPSTR description, LPSTR name, LPVOID context,
                                          HMONITOR monitor);

class IDirectDraw7 : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper,
                                                    IUnknown* outer) = 0;
    // Needs SetCooperativeLevel beforehand, otherwise DDERR_NOCOOPERATIVELEVELSET. outer is null,
    // as aggregation is not supported.
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                                    IUnknown* outer) = 0;
    // Here the context comes before the callback, the reverse of DirectDrawEnumerateExA. A null
    // desc enumerates without a filter.
    virtual HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context,
                                                       LPDDENUMMODESCALLBACK2 callback) = 0;
    // Either record may be null but not both, and dwSize must be set in each one that is passed.
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driverCaps, LPDDCAPS helCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDisplayMode() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // A refreshRate of 0 leaves the choice to the driver. RestoreDisplayMode undoes the change.
    virtual HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel,
                                                     DWORD refreshRate, DWORD flags) = 0;

protected:
    ~IDirectDraw7() = default;
};
typedef IDirectDraw7* LPDIRECTDRAW7;

extern "C" {
// The explicit extern is needed: a const object at namespace scope otherwise has internal linkage
// and would need an initializer here.
SOFTDD_API extern const GUID IID_IUnknown;
SOFTDD_API extern const GUID IID_IDirectDraw7;
SOFTDD_API HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
// The first step of the sequence: create the object, set the cooperative level, then create
// surfaces. iid must be IID_IDirectDraw7, and the result arrives through an untyped pointer, so
// the compiler cannot check that the variable behind it is an IDirectDraw7 pointer.
SOFTDD_API HRESULT WINAPI DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer);
}
