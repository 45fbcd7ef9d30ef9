// The plug-in's protected device state, opened for the tests of every layer built on it (device,
// renderer, bitmaps). The members stay the static members of gfxDirectDraw7: Device::_coopFlags is
// gfxDirectDraw7::_coopFlags. A fresh process's state is gfxRestoreInitialDeviceState's to bring
// back, not the tests'.
#pragma once

#include "device/gfxDirectDraw7.h"

struct Device : gfxDirectDraw7 {
    using gfxDirectDraw7::_backbuffer;
    using gfxDirectDraw7::_backbufferGeneration;
    using gfxDirectDraw7::_backbufferPitch;
    using gfxDirectDraw7::_bitsPerPixel;
    using gfxDirectDraw7::_bluBitMask;
    using gfxDirectDraw7::_bluBits;
    using gfxDirectDraw7::_bluShift;
    using gfxDirectDraw7::_boundFromText;
    using gfxDirectDraw7::_clipper;
    using gfxDirectDraw7::_coopFlags;
    using gfxDirectDraw7::_ddraw;
    using gfxDirectDraw7::_displayModeCount;
    using gfxDirectDraw7::_displayModes;
    using gfxDirectDraw7::_driverCaps;
    using gfxDirectDraw7::_grnBitMask;
    using gfxDirectDraw7::_grnBits;
    using gfxDirectDraw7::_grnShift;
    using gfxDirectDraw7::_helCaps;
    using gfxDirectDraw7::_maskShiftAndBits;
    using gfxDirectDraw7::_monitorCount;
    using gfxDirectDraw7::_monitors;
    using gfxDirectDraw7::_primary;
    using gfxDirectDraw7::_primaryBack;
    using gfxDirectDraw7::_redBitMask;
    using gfxDirectDraw7::_redBits;
    using gfxDirectDraw7::_redShift;
    using gfxDirectDraw7::_reportError;
    using gfxDirectDraw7::_stillDrawingBoundMs;
    using gfxDirectDraw7::_stillDrawingEnvironmentMs;
    using gfxDirectDraw7::_stillDrawingEnvironmentRead;
    using gfxDirectDraw7::_stillDrawingLimitMs;
    using gfxDirectDraw7::_stillDrawingStuck;
    using gfxDirectDraw7::_sysSurfaceMemory;
    using gfxDirectDraw7::_winHeight;
    using gfxDirectDraw7::_winWidth;
    using gfxDirectDraw7::_wndRect;
    using gfxDirectDraw7::s_enumDirectDrawEnumCb;
    using gfxDirectDraw7::s_enumDisplayModesCb;
};
