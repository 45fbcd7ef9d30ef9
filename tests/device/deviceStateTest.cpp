// The device state brought back to what a fresh process has, by the plug-in's own reset.
#include "deviceFixture.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

// Every member a test can reach, as the bytes that hold it.
using StateBytes = std::map<std::string, std::string>;

template <class T> std::string bytesOf(const T& value) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    std::string text;
    char hex[3];
    for (size_t i = 0; i < sizeof value; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
    }
    return text;
}

StateBytes stateBytes() {
    StateBytes s;
    s["_ddraw"] = bytesOf(Device::_ddraw);
    s["_primary"] = bytesOf(Device::_primary);
    s["_primaryBack"] = bytesOf(Device::_primaryBack);
    s["_backbuffer"] = bytesOf(Device::_backbuffer);
    s["_clipper"] = bytesOf(Device::_clipper);
    s["_wndRect"] = bytesOf(Device::_wndRect);
    s["_winWidth"] = bytesOf(Device::_winWidth);
    s["_winHeight"] = bytesOf(Device::_winHeight);
    s["_coopFlags"] = bytesOf(Device::_coopFlags);
    s["_bitsPerPixel"] = bytesOf(Device::_bitsPerPixel);
    s["_redBitMask"] = bytesOf(Device::_redBitMask);
    s["_grnBitMask"] = bytesOf(Device::_grnBitMask);
    s["_bluBitMask"] = bytesOf(Device::_bluBitMask);
    s["_redBits"] = bytesOf(Device::_redBits);
    s["_grnBits"] = bytesOf(Device::_grnBits);
    s["_bluBits"] = bytesOf(Device::_bluBits);
    s["_redShift"] = bytesOf(Device::_redShift);
    s["_grnShift"] = bytesOf(Device::_grnShift);
    s["_bluShift"] = bytesOf(Device::_bluShift);
    s["_backbufferPitch"] = bytesOf(Device::_backbufferPitch);
    s["_driverCaps"] = bytesOf(Device::_driverCaps);
    s["_helCaps"] = bytesOf(Device::_helCaps);
    s["_monitors"] = bytesOf(Device::_monitors);
    s["_monitorCount"] = bytesOf(Device::_monitorCount);
    s["_displayModes"] = bytesOf(Device::_displayModes);
    s["_displayModeCount"] = bytesOf(Device::_displayModeCount);
    s["_sysSurfaceMemory"] = bytesOf(Device::_sysSurfaceMemory);
    s["_stillDrawingLimitMs"] = bytesOf(Device::_stillDrawingLimitMs);
    s["_stillDrawingStuck"] = bytesOf(Device::_stillDrawingStuck);
    s["_stillDrawingEnvironmentRead"] = bytesOf(Device::_stillDrawingEnvironmentRead);
    s["_stillDrawingEnvironmentMs"] = bytesOf(Device::_stillDrawingEnvironmentMs);
    return s;
}

// Read during the program's dynamic initialisation, before any test runs: the members are
// constant-initialised, so this is the state every process starts with.
const StateBytes kFreshProcess = stateBytes();

using DeviceStateTest = DeviceTest;

TEST_F(DeviceStateTest, RestoringAfterAFullScreenRunGivesAFreshProcessesStateAndReleasesEverything) {
    createDevice();
    HWND window = softdd::createWindow(0, 0, 640, 480);
    ASSERT_TRUE(gfxDirectDraw7::s_setCooperativeLevel(window, true));
    ASSERT_TRUE(gfxDirectDraw7::s_setDisplayMode(800, 600, 16));
    ASSERT_TRUE(gfxDirectDraw7::s_createFlippingSurfaces(window, 1));
    Device::_stillDrawingLimitMs = 7;
    Device::_stillDrawingStuck = true;
    Device::_sysSurfaceMemory = 1;
    Device::_stillDrawingBoundMs();
    const StateBytes running = stateBytes();
    for (const char* member : {"_ddraw", "_coopFlags", "_bitsPerPixel", "_wndRect", "_driverCaps",
                               "_monitors", "_displayModeCount", "_stillDrawingEnvironmentRead"})
        EXPECT_NE(running.at(member), kFreshProcess.at(member)) << member << " was not changed by the run";
    const uint32_t generation = Device::_backbufferGeneration;

    gfxRestoreInitialDeviceState();

    const StateBytes restored = stateBytes();
    for (const auto& [member, bytes] : kFreshProcess)
        EXPECT_EQ(restored.at(member), bytes) << member;
    const softdd::LiveCounts live = softdd::liveObjects();
    EXPECT_EQ(live.directDraw, 0);
    EXPECT_EQ(live.surfaces, 0);
    EXPECT_EQ(live.clippers, 0);
    // The released back buffer moves the generation on, and the reset does not wind it back: a
    // size cached under the old back buffer must not match the next one's.
    EXPECT_GT(Device::_backbufferGeneration, generation);

    // A second reset, with nothing left to release, changes nothing.
    gfxRestoreInitialDeviceState();
    EXPECT_EQ(stateBytes(), restored);
}

} // namespace
