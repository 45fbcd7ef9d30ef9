// Shared helpers of the stand-in's own tests.
#pragma once

#include "gfxTestHost.h"
#include "softddControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace standin_test {

inline DDSURFACEDESC2 emptyDesc() {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    return d;
}

inline DDBLTFX fillFx(DWORD colour) {
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    return fx;
}

// A fresh display system with one window and a DirectDraw object on the default device. The
// objects are the tests' subject and are left alive at the end: the root's reset forgets them.
class StandIn : public gfxTestBase {
protected:
    StandIn() { expectNoLiveObjects = false; }

    void SetUp() override {
        gfxTestBase::SetUp();
        if (HasFatalFailure()) return;
        window = softdd::createWindow(100, 50, 640, 480);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID*>(&dd), IID_IDirectDraw7, nullptr),
                  DD_OK);
    }

    void windowed() { ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK); }
    void exclusive() {
        ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE),
                  DD_OK);
    }

    // An off-screen system-memory surface, optionally in a given depth (else the display's).
    IDirectDrawSurface7* offscreen(int width, int height, int bpp = 0, bool rgb555 = false) {
        DDSURFACEDESC2 d = emptyDesc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = static_cast<DWORD>(width);
        d.dwHeight = static_cast<DWORD>(height);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        if (bpp) {
            d.dwFlags |= DDSD_PIXELFORMAT;
            d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            d.ddpfPixelFormat.dwFlags = DDPF_RGB;
            d.ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(bpp);
            if (bpp == 16) {
                d.ddpfPixelFormat.dwRBitMask = rgb555 ? 0x7C00 : 0xF800;
                d.ddpfPixelFormat.dwGBitMask = rgb555 ? 0x03E0 : 0x07E0;
                d.ddpfPixelFormat.dwBBitMask = 0x1F;
            } else {
                d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
                d.ddpfPixelFormat.dwGBitMask = 0xFF00;
                d.ddpfPixelFormat.dwBBitMask = 0xFF;
            }
        }
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    IDirectDrawSurface7* primary() {
        DDSURFACEDESC2 d = emptyDesc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    IDirectDrawSurface7* flipChain(DWORD backBuffers = 1) {
        DDSURFACEDESC2 d = emptyDesc();
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = backBuffers;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    HWND window = nullptr;
    IDirectDraw7* dd = nullptr;
};

// Reads and writes pixels of a surface through Lock, as raw values of its depth.
struct Pixels {
    explicit Pixels(IDirectDrawSurface7* s) : surface(s) {
        desc = emptyDesc();
        EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    }
    ~Pixels() { surface->Unlock(nullptr); }
    uint8_t* at(int x, int y) { return static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes; }
    uint32_t get(int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, at(x, y), static_cast<size_t>(bytes));
        return v;
    }
    void set(int x, int y, uint32_t v) { std::memcpy(at(x, y), &v, static_cast<size_t>(bytes)); }
    // Every pixel gets a value made of its coordinates, distinct within the surface.
    void pattern() {
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                set(static_cast<int>(x), static_cast<int>(y), code(static_cast<int>(x), static_cast<int>(y)));
    }
    static uint32_t code(int x, int y) { return static_cast<uint32_t>(0x1000 + y * 64 + x); }

    IDirectDrawSurface7* surface;
    DDSURFACEDESC2 desc;
    int bytes;
};

} // namespace standin_test
