// Shared by the device-layer tests: reach into the protected device state, capture the log, and
// check after each test that the stand-in holds no live object and the memory manager no block.
#pragma once

#include "device/gfxDirectDraw7.h"
#include "engine/gfxHostMemory.h"
#include "engine/gfxHostLog.h"
#include "softddControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    using gfxDirectDraw7::_stillDrawingEnvironmentRead;
    using gfxDirectDraw7::_stillDrawingLimitMs;
    using gfxDirectDraw7::_stillDrawingStuck;
    using gfxDirectDraw7::_winHeight;
    using gfxDirectDraw7::_winWidth;
    using gfxDirectDraw7::_wndRect;
    using gfxDirectDraw7::s_enumDirectDrawEnumCb;
    using gfxDirectDraw7::s_enumDisplayModesCb;

    // Back to the values a fresh process starts with (the device objects and lists are expected to
    // be released already).
    static void resetState() {
        _wndRect = RECT{0, 0, 0, 0};
        _winWidth = _winHeight = 0;
        _coopFlags = 0;
        _primaryBack = nullptr;
        _bitsPerPixel = -1;
        _redBitMask = 0xff0000;
        _grnBitMask = 0xff00;
        _bluBitMask = 0xff;
        _redBits = _grnBits = _bluBits = -1;
        _redShift = _grnShift = _bluShift = -1;
        _backbufferPitch = 0;
        _monitorCount = 0;
        _displayModeCount = 0;
        _stillDrawingStuck = false;
        _stillDrawingEnvironmentRead = false;
    }
};

// One log call as "level|text", so that a mismatch shows both in the failure message.
inline std::string logEntry(int level, const std::string& text) {
    return std::to_string(level) + "|" + text;
}

inline std::vector<std::string> capturedLog() {
    std::vector<std::string> lines;
    for (const gfxHostLog::Entry& entry : gfxHostLog::captured())
        lines.push_back(logEntry(entry.level, entry.text));
    return lines;
}

inline std::string progress(const std::string& text) {
    return logEntry(0, text);
}
inline std::string success() {
    return logEntry(0, "^C00FF00Success!^c\f");
}
inline std::string failed() {
    return logEntry(0, "^CFF0000Failed!^c\f");
}
inline std::string report(const std::string& name, const std::string& context,
                          const std::string& description) {
    return logEntry(2, "DirectDraw: " + name + ": ^C00FF00" + context + "^c\n..." + description + "\f");
}

// The descriptions the tests meet in reports.
inline const char* const kGenericText = "There is an undefined error condition.";
inline const char* const kStillDrawingText =
    "The previous blit operation that is transferring information to or from this surface is incomplete.";
inline const char* const kOutOfMemoryText =
    "There is not enough system memory for DirectDraw to complete the operation.";

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_MemoryPtr) g_MemoryPtr = new gfxHostMemoryMgr();
        softdd::reset();
        Device::resetState();
        gfxHostMemory()->resetCounters();
        gfxHostLog::setTerminal(nullptr, false);
        gfxHostLog::setCapture(true);
        gfxHostLog::clearCapture();
    }

    void TearDown() override {
        gfxDirectDraw7::s_terminate();
        const softdd::LiveCounts live = softdd::liveObjects();
        EXPECT_EQ(live.directDraw, 0);
        EXPECT_EQ(live.surfaces, 0);
        EXPECT_EQ(live.clippers, 0);
        EXPECT_EQ(gfxHostMemory()->outstandingBlocks(), 0u);
        EXPECT_EQ(gfxHostMemory()->wrongCategoryFrees(), 0u);
        EXPECT_EQ(Device::_monitors, nullptr);
        EXPECT_EQ(Device::_displayModes, nullptr);
        softdd::clearScripts();
        Device::resetState();
        gfxHostLog::clearCapture();
    }

    // The device on the first display driver, with capabilities, and its mode list.
    static void createDevice() {
        ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
        ASSERT_TRUE(gfxDirectDraw7::s_createDirectDraw7(0));
        ASSERT_TRUE(gfxDirectDraw7::s_enumDisplayModes());
        gfxHostLog::clearCapture();
        softdd::clearJournal();
    }
};
