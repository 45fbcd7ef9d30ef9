// Devices, modes, cooperative levels, display-mode changes, flip chains, lost surfaces.
#include "standin.h"

#include <string>

using namespace standin_test;

namespace {

class Display : public StandIn {};

// The GUIDs differ in their last byte alone, so a tag that was never configured gives a
// well-formed but unknown device.
GUID guidOf(uint8_t tag) {
    GUID g = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, tag}};
    return g;
}

// Holds copies of the GUID and the strings, so a record stays usable after the callback has
// returned. hasGuid tells a null GUID, which the primary device reports, from one that is all
// zeros.
struct SeenDevice {
    bool hasGuid;
    GUID guid;
    std::string description, name;
    HMONITOR monitor;
};

struct DeviceLog {
    std::vector<SeenDevice> seen;
    size_t stopAfter = 100;
};

// The count is compared after the device is stored: with stopAfter 2 the first call returns TRUE
// (1 < 2) and the second FALSE, leaving exactly two records.
BOOL WINAPI recordDevice(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor) {
    DeviceLog& log = *static_cast<DeviceLog*>(context);
    log.seen.push_back({guid != nullptr, guid ? *guid : GUID{}, description, name, monitor});
    return log.seen.size() < log.stopAfter ? TRUE : FALSE;
}

TEST_F(Display, DevicesAreListedPrimaryFirstInTheSameOrderEveryTimeAndStopOnFalse) {
    softdd::DeviceConfig primary{false, {}, "Primary Display Driver", "display", {{800, 600, 16, 60}}};
    softdd::DeviceConfig second{true, guidOf(2), "Second Monitor", "\\\\.\\DISPLAY2", {{640, 480, 32, 60}}};
    softdd::DeviceConfig third{true, guidOf(3), "Third Monitor", "\\\\.\\DISPLAY3", {{1024, 768, 24, 75}}};
    softdd::configureDevices({primary, second, third});

    // The second pass starts with an empty log and must meet the same expectations, which is what
    // pins the order down.
    for (int pass = 0; pass < 2; ++pass) {
        DeviceLog log;
        ASSERT_EQ(DirectDrawEnumerateExA(recordDevice, &log,
                                         DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES),
                  DD_OK);
        ASSERT_EQ(log.seen.size(), 3u);
        EXPECT_FALSE(log.seen[0].hasGuid);
        EXPECT_EQ(log.seen[0].description, "Primary Display Driver");
        EXPECT_EQ(log.seen[0].name, "display");
        EXPECT_TRUE(log.seen[1].hasGuid && log.seen[1].guid == guidOf(2));
        EXPECT_EQ(log.seen[2].description, "Third Monitor");
        EXPECT_EQ(log.seen[2].monitor, softdd::monitorOf(2));
        EXPECT_NE(log.seen[1].monitor, log.seen[2].monitor);
    }
    DeviceLog stopping;
    stopping.stopAfter = 2;
    // Stopping from the callback is not an error: the enumeration still returns DD_OK.
    ASSERT_EQ(DirectDrawEnumerateExA(recordDevice, &stopping, DDENUM_ATTACHEDSECONDARYDEVICES), DD_OK);
    EXPECT_EQ(stopping.seen.size(), 2u);
    DeviceLog primaryOnly;
    ASSERT_EQ(DirectDrawEnumerateExA(recordDevice, &primaryOnly, 0), DD_OK);
    EXPECT_EQ(primaryOnly.seen.size(), 1u) << "secondary devices only when asked for";
    EXPECT_EQ(DirectDrawEnumerateExA(nullptr, nullptr, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(DirectDrawEnumerateExA(recordDevice, &primaryOnly, 0x100), DDERR_INVALIDPARAMS);

    // Creation picks the device by GUID; null means the primary.
    IDirectDraw7* onThird = nullptr;
    GUID third3 = guidOf(3), unknown = guidOf(9);
    ASSERT_EQ(DirectDrawCreateEx(&third3, reinterpret_cast<LPVOID*>(&onThird), IID_IDirectDraw7, nullptr),
              DD_OK);
    // Device numbers follow the order given to configureDevices, so the third is 2 and the
    // fixture's own object, made for the primary, is 0.
    EXPECT_EQ(softdd::deviceOf(onThird), 2);
    EXPECT_EQ(softdd::deviceOf(dd), 0);
    onThird->Release();

    // Starts out non-null, so that finding it null after the failed creation shows that the call
    // cleared it.
    LPVOID out = &out;
    // Any non-null outer pointer asks for aggregation, which must be refused; there is no real
    // object behind it.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&out);
    EXPECT_EQ(DirectDrawCreateEx(&unknown, &out, IID_IDirectDraw7, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IUnknown, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, outer), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, nullptr, IID_IDirectDraw7, nullptr), DDERR_INVALIDPARAMS);
    // Only the fixture's object is left: the failed creations leaked nothing and the one on the
    // third device is gone.
    EXPECT_EQ(softdd::liveObjects().directDraw, 1);
}

struct ModeLog {
    std::vector<softdd::Mode> seen;
    size_t stopAfter = 1000;
};

// Copies the four values that identify a mode out of the descriptor and, like recordDevice, stops
// once stopAfter entries are stored.
HRESULT WINAPI recordMode(LPDDSURFACEDESC2 desc, LPVOID context) {
    ModeLog& log = *static_cast<ModeLog*>(context);
    log.seen.push_back({static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight),
                        static_cast<int>(desc->ddpfPixelFormat.dwRGBBitCount),
                        static_cast<int>(desc->dwRefreshRate)});
    return log.seen.size() < log.stopAfter ? DDENUMRET_OK : DDENUMRET_CANCEL;
}

TEST_F(Display, DisplayModesAreListedInOrderOncePerRefreshRateWhenAsked) {
    ModeLog every;
    // A descriptor with no field flags set filters nothing, so this lists the same modes as a null
    // one would.
    DDSURFACEDESC2 all = emptyDesc();
    ASSERT_EQ(dd->EnumDisplayModes(DDEDM_REFRESHRATES, &all, &every, recordMode), DD_OK);
    ASSERT_EQ(every.seen.size(), 30u) << "5 sizes x 3 depths x 2 refresh rates";
    EXPECT_EQ(every.seen[0], (softdd::Mode{640, 480, 16, 60}));
    // The refresh rate varies fastest, then the depth, then the size: entry 1 differs from entry 0
    // in rate, entry 2 in depth, and entry 29 is the last of all three.
    EXPECT_EQ(every.seen[1], (softdd::Mode{640, 480, 16, 75}));
    EXPECT_EQ(every.seen[2], (softdd::Mode{640, 480, 24, 60}));
    EXPECT_EQ(every.seen[29], (softdd::Mode{1920, 1080, 32, 75}));

    ModeLog distinct;
    // Without DDEDM_REFRESHRATES the two rates of a mode fold into one entry that reports rate 0,
    // so 30 entries become 5 x 3 = 15 and entry 1 is already the next depth.
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &distinct, recordMode), DD_OK);
    ASSERT_EQ(distinct.seen.size(), 15u);
    EXPECT_EQ(distinct.seen[1], (softdd::Mode{640, 480, 24, 0}));

    ModeLog stopped;
    stopped.stopAfter = 4;
    ASSERT_EQ(dd->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &stopped, recordMode), DD_OK);
    EXPECT_EQ(stopped.seen.size(), 4u);

    ModeLog filtered;
    DDSURFACEDESC2 only = emptyDesc();
    // Only flagged fields take part in the filter. Width 800 and 32 bits leave one size at two
    // refresh rates, so two entries, the 75 Hz one last.
    only.dwFlags = DDSD_WIDTH | DDSD_PIXELFORMAT;
    only.dwWidth = 800;
    only.ddpfPixelFormat.dwRGBBitCount = 32;
    ASSERT_EQ(dd->EnumDisplayModes(DDEDM_REFRESHRATES, &only, &filtered, recordMode), DD_OK);
    ASSERT_EQ(filtered.seen.size(), 2u);
    EXPECT_EQ(filtered.seen[1], (softdd::Mode{800, 600, 32, 75}));

    DDSURFACEDESC2 small = emptyDesc();
    // A dwSize that does not match the structure is refused before any mode is compared.
    small.dwSize = 100;
    EXPECT_EQ(dd->EnumDisplayModes(DDEDM_REFRESHRATES, &small, &every, recordMode), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &every, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(Display, CooperativeLevelAcceptsWindowedOrExclusiveFullScreen) {
    struct Case {
        const char* what;
        DWORD flags;
        bool withWindow;
        HRESULT expected;
    };
    const Case cases[] = {
        {"windowed", DDSCL_NORMAL, true, DD_OK},
        {"windowed without window", DDSCL_NORMAL, false, DD_OK},
        {"exclusive full screen", DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE, true, DD_OK},
        {"exclusive without window", DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, false, DDERR_INVALIDPARAMS},
        {"exclusive without full screen", DDSCL_EXCLUSIVE, true, DDERR_INVALIDPARAMS},
        {"full screen without exclusive", DDSCL_FULLSCREEN, true, DDERR_INVALIDPARAMS},
        {"normal and exclusive", DDSCL_NORMAL | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN, true,
         DDERR_INVALIDPARAMS},
        {"nothing", 0, true, DDERR_INVALIDPARAMS},
        {"unknown flag", DDSCL_NORMAL | 0x1000, true, DDERR_INVALIDPARAMS},
    };
    // The cases run in order on one object, so those after the exclusive one are tried while it
    // holds that level.
    for (const Case& c : cases)
        EXPECT_EQ(dd->SetCooperativeLevel(c.withWindow ? window : nullptr, c.flags), c.expected) << c.what;
    EXPECT_EQ(dd->SetCooperativeLevel(reinterpret_cast<HWND>(0x77), DDSCL_NORMAL), DDERR_INVALIDPARAMS);

    // Makes the fixture's object the owner of exclusive mode. A second object is then refused that
    // level but may still take the normal one, even with the same window.
    exclusive();
    IDirectDraw7* second = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID*>(&second), IID_IDirectDraw7, nullptr),
              DD_OK);
    EXPECT_EQ(second->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE),
              DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(second->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    second->Release();
}

TEST_F(Display, ModeChangesPostOneDisplayChangeToEveryWindowUnlessTheModeIsUnchanged) {
    HWND other = softdd::createWindow(0, 0, 10, 10);
    windowed();
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    exclusive();
    // None of these requests is a listed mode: there is no 8-bit depth and no 85 Hz rate. Both
    // fail even though the level now allows a change.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 8, 0, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 16, 85, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(dd->SetDisplayMode(1024, 768, 32, 0, 0), DD_OK) << "the desktop's own mode";
    EXPECT_EQ(softdd::pendingMessages(window), 0u);

    ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    EXPECT_EQ(softdd::currentMode(), (softdd::Mode{800, 600, 16, 60}));
    for (HWND w : {window, other}) {
        softdd::Message m;
        ASSERT_TRUE(softdd::popMessage(w, m));
        EXPECT_EQ(m.window, w);
        EXPECT_EQ(m.message, static_cast<uint32_t>(WM_DISPLAYCHANGE));
        EXPECT_EQ(m.wParam, 16u);
        // WM_DISPLAYCHANGE carries the depth in wParam and packs the size into lParam, width in
        // the low word and height in the high one. The shift binds before the or: 800 + 600 *
        // 65536 = 39322400.
        EXPECT_EQ(m.lParam, 800 | 600 << 16);
        // The queue is empty again after one message, so the counts below start from zero for both
        // windows.
        EXPECT_FALSE(softdd::popMessage(w, m));
    }
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 75, 0), DD_OK);
    // Goes back past both changes to the desktop's mode, not to 800x600. The change to 640x480 and
    // this restore account for the two messages.
    ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(softdd::currentMode(), (softdd::Mode{1024, 768, 32, 60})) << "the mode before the first change";
    EXPECT_EQ(softdd::pendingMessages(window), 2u);
    ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(softdd::pendingMessages(window), 2u) << "nothing left to restore";

    // Leaving exclusive mode, like releasing the object, restores the mode it had replaced.
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 24, 0, 0), DD_OK);
    windowed();
    EXPECT_EQ(softdd::currentMode().width, 1024);
    exclusive();
    ASSERT_EQ(dd->SetDisplayMode(1280, 1024, 16, 0, 0), DD_OK);
    EXPECT_EQ(dd->Release(), 0u);
    EXPECT_EQ(softdd::currentMode(), (softdd::Mode{1024, 768, 32, 60}));
    // Added to the two counted above: the change to 800x600, its undoing by windowed(), the change
    // to 1280x1024 and its undoing by the last Release, so six.
    EXPECT_EQ(softdd::pendingMessages(window), 6u);

    EXPECT_FALSE(softdd::changeDisplayModeExternally(1024, 768, 32)) << "same mode";
    // The other window got the same six, and the refused change to the same mode posted nothing.
    EXPECT_EQ(softdd::pendingMessages(other), 6u);
}

TEST_F(Display, FlipShowsTheBackBufferAndSwapsTheMemories) {
    exclusive();
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    IDirectDrawSurface7* front = flipChain();
    ASSERT_NE(front, nullptr);
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    EXPECT_EQ(softdd::refCount(back), 1u);

    // Raw 16-bit pixel values: 0xF800 sets the top five bits, red in 5-6-5, and 0x001F the bottom
    // five, blue.
    DDBLTFX red = fillFx(0xF800), blue = fillFx(0x001F);
    ASSERT_EQ(front->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &red), DD_OK);
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &blue), DD_OK);
    // Reads the pixel at column 20, row 10, two bytes each, from what the screen shows. The copy
    // through memcpy avoids an unaligned read, and the width comes along to show that the mode is
    // still the one set.
    auto shown = [] {
        softdd::Screen s = softdd::readScreen();
        uint16_t v;
        std::memcpy(&v, s.pixels.data() + 10 * s.pitch + 20 * 2, 2);
        return std::make_pair(s.width, static_cast<uint32_t>(v));
    };
    EXPECT_EQ(shown(), std::make_pair(640, 0xF800u));
    // The interfaces stay where they are and the memories change places: the screen turns blue
    // while back now holds the red. The second flip below brings the red to the screen again.
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_DONOTWAIT), DD_OK);
    EXPECT_EQ(shown(), std::make_pair(640, 0x001Fu));
    EXPECT_EQ(Pixels(back).get(20, 10), 0xF800u) << "the old front is now drawn on";
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(shown(), std::make_pair(640, 0xF800u));

    // Only the front of a chain can be flipped.
    EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    EXPECT_EQ(front->Flip(nullptr, 0x4000), DDERR_INVALIDPARAMS);
    DDSURFACEDESC2 d = emptyDesc();
    // A lock on the back buffer alone blocks a flip asked of the front. It must be released before
    // going on, or the surface would stay busy for the steps after it.
    ASSERT_EQ(back->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, 0), DDERR_SURFACEBUSY);
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
    // Leaving exclusive mode restores the desktop's mode, which loses the chain.
    windowed();
    // The chain was made for 640x480 at 16 bits and the desktop is 1024x768 at 32, so it cannot be
    // restored until the mode is set again.
    EXPECT_EQ(front->Restore(), DDERR_WRONGMODE);
    exclusive();
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    ASSERT_EQ(front->Restore(), DD_OK);
    windowed();
    // The return to the desktop's mode has lost the chain once more, yet the missing exclusive
    // level is what Flip must report.
    EXPECT_EQ(front->Flip(nullptr, 0), DDERR_NOEXCLUSIVEMODE);

    // Releasing the front frees the whole chain, the back buffer's reference notwithstanding.
    EXPECT_EQ(softdd::liveObjects().surfaces, 2);
    EXPECT_EQ(front->Release(), 0u);
    EXPECT_EQ(softdd::liveObjects().surfaces, 0);
    EXPECT_EQ(softdd::refCount(dd), 1u);
}

TEST_F(Display, OnScreenSurfacesAreLostAfterAModeChangeAndRestoreOnlyInTheirMode) {
    exclusive();
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
    IDirectDrawSurface7* front = flipChain();
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    IDirectDrawSurface7* memory = offscreen(800, 600);
    DDBLTFX fx = fillFx(0x123456);
    ASSERT_EQ(memory->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    softdd::Message m;
    // Empties the queue of the message from SetDisplayMode, so that the next one popped belongs to
    // the external change.
    while (softdd::popMessage(window, m)) {
    }

    ASSERT_TRUE(softdd::changeDisplayModeExternally(1024, 768, 16));
    ASSERT_TRUE(softdd::popMessage(window, m));
    EXPECT_EQ(m.wParam, 16u);
    EXPECT_EQ(m.lParam, 1024 | 768 << 16);
    DDSURFACEDESC2 d = emptyDesc();
    // Blt, BltFast, Flip and Lock must each report the loss. The source is intact system memory,
    // so the error comes from the target.
    EXPECT_EQ(back->Blt(nullptr, memory, nullptr, DDBLT_DONOTWAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(back->BltFast(0, 0, memory, nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_DONOTWAIT), DDERR_SURFACELOST);
    EXPECT_EQ(front->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
    // Restoring needs the mode the chain was created in, 800x600 at 32 bits, not the current
    // 1024x768 at 16.
    EXPECT_EQ(front->Restore(), DDERR_WRONGMODE);
    EXPECT_EQ(back->Restore(), DDERR_WRONGMODE);

    // Restore succeeds on a surface that was not lost and leaves its contents alone; the last
    // pixel still has the fill.
    EXPECT_EQ(memory->Restore(), DD_OK);
    EXPECT_EQ(Pixels(memory).get(799, 599), 0x123456u) << "system memory is never lost";

    ASSERT_TRUE(softdd::changeDisplayModeExternally(800, 600, 32));
    EXPECT_EQ(back->Blt(nullptr, memory, nullptr, DDBLT_DONOTWAIT, nullptr), DDERR_SURFACELOST)
        << "still lost until restored";
    // The return of the old mode does not revive the chain; this call does, and asking the back
    // buffer is enough for the front to flip again.
    ASSERT_EQ(back->Restore(), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, 0), DD_OK) << "restoring one member restores the chain";
    ASSERT_EQ(front->Blt(nullptr, memory, nullptr, DDBLT_DONOTWAIT, nullptr), DD_OK);
    // The last byte of the packed RGB image, index 1439999, is the blue of the bottom-right pixel:
    // 0x56 out of 0x123456. It shows that the copy reached the far corner.
    EXPECT_EQ(softdd::toRgb8(softdd::readScreen())[3 * 600 * 800 - 1], 0x56);
    memory->Release();
    front->Release();

    // A windowed primary writes the desktop again once restored in the desktop's mode.
    windowed();
    IDirectDrawSurface7* screen = primary();
    ASSERT_TRUE(softdd::changeDisplayModeExternally(640, 480, 32));
    // Windowed primaries are lost on a mode change too, even though the desktop is not theirs to
    // switch.
    EXPECT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
    ASSERT_TRUE(softdd::changeDisplayModeExternally(1024, 768, 32));
    ASSERT_EQ(screen->Restore(), DD_OK);
    // right and bottom are exclusive, so this fills the single pixel (5, 5), read back below at 5
    // rows plus 5 * 4 bytes.
    RECT dot = {5, 5, 6, 6};
    ASSERT_EQ(screen->Blt(&dot, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    softdd::Screen shot = softdd::readScreen();
    uint32_t v;
    std::memcpy(&v, shot.pixels.data() + 5 * shot.pitch + 5 * 4, 4);
    EXPECT_EQ(v, 0x123456u);
    screen->Release();
}

TEST_F(Display, GetCapsChecksBothRecords) {
    DDCAPS driver, hel;
    std::memset(&driver, 0, sizeof driver);
    std::memset(&hel, 0, sizeof hel);
    // 380 is the size of DDCAPS on 32-bit x86: ddsCaps starts at 364 and takes 16 bytes. GetCaps
    // expects the caller to fill it in for each record passed.
    driver.dwSize = hel.dwSize = 380;
    ASSERT_EQ(dd->GetCaps(&driver, &hel), DD_OK);
    EXPECT_TRUE(driver.dwCaps & DDCAPS_BLTSTRETCH);
    EXPECT_EQ(hel.dwSize, 380u);
    // Four bytes short in the second record alone: a valid first record does not save the call.
    hel.dwSize = 376;
    EXPECT_EQ(dd->GetCaps(&driver, &hel), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);
}

} // namespace
