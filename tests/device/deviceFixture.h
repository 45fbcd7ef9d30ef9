// Shared by the device-layer tests: the device state opened, the log lines the device writes, and
// the fixture that releases the device after each test before the root's checks run.
#pragma once

#include "deviceState.h"
#include "gfxTestHost.h"
#include "engine/gfxHostLog.h"
#include "softddControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The root's checks, after the device the test left up is released: the lists must go with it.
class DeviceTest : public gfxTestBase {
protected:
    void TearDown() override {
        gfxDirectDraw7::s_terminate();
        EXPECT_EQ(Device::_monitors, nullptr);
        EXPECT_EQ(Device::_displayModes, nullptr);
        gfxTestBase::TearDown();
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
