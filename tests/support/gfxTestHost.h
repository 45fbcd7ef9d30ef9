// gfxTestHost: the GoogleTest fixture every suite of the project can derive from.
//
// Before each test it
//   - resets the display stand-in (softdd::reset) and the host context (gfxHost::reset),
//   - resets the memory manager's counters and notes the blocks outstanding per category,
//   - captures the log (the terminal sink is off unless GFX_TEST_LOG is set in the environment),
//   - makes a temporary directory with the path of a settings file in it and a gfxPreferences
//     for section kSection of that file (the file itself is written only by writeSettings or the
//     code under test),
//   - creates the engine window at (kWindowX, kWindowY) with client size and configured window
//     size kWindowWidth x kWindowHeight.
// After each test it
//   - fails the test if a category listed in checkedCategories has more or fewer blocks than at
//     the start, or if a free went to the wrong category (unless expectWrongFrees is set),
//   - prints the captured log when the test failed,
//   - removes the temporary directory and resets the host context and the stand-in again.
//
// Derived fixtures that override SetUp or TearDown call the base versions first or last.
#pragma once

#include "host/gfxRenderer.h"
#include "engine/gfxHostFramework.h"
#include "host/gfxHostTypes.h"
#include "engine/gfxHostLog.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class gfxTestHost : public ::testing::Test {
public:
    static constexpr const char* kSection = "Graphics";
    static constexpr int kWindowX = 100;
    static constexpr int kWindowY = 80;
    static constexpr int kWindowWidth = 640;
    static constexpr int kWindowHeight = 480;

protected:
    void SetUp() override;
    void TearDown() override;

    // The memory categories balanced at the end of the test (default: 0 to 3).
    std::vector<int> checkedCategories{0, 1, 2, 3};
    bool expectWrongFrees = false;

    // The temporary directory, and a path inside it.
    const std::string& tempDir() const { return _tempDir; }
    std::string tempPath(const std::string& name) const;

    // The settings file and the preferences naming it.
    const std::string& settingsPath() const { return _settingsPath; }
    gfxHostPreferences* preferences() const { return _preferences; }
    // Writes the settings file afresh with the given keys in section kSection.
    void writeSettings(std::initializer_list<std::pair<const char*, int>> settings) const;
    // Writes the settings file with exactly this text.
    void writeSettingsText(const std::string& text) const;
    // A setting as the platform reads it, or defaultValue (a call the stand-in journals).
    int readSetting(const char* key, int defaultValue = -1) const;

    HWND window() const { return _window; }

    // The captured log calls, all or those of one level.
    std::vector<gfxHostLog::Entry> logEntries(int level = -1) const;
    // The captured texts of one level (all levels for -1) joined, markup kept.
    std::string logText(int level = -1) const;
    // The same with the markup stripped, as the log file shows it.
    std::string plainLogText(int level = -1) const;

private:
    std::string _tempDir;
    std::string _settingsPath;
    gfxHostPreferences* _preferences = nullptr;
    HWND _window = nullptr;
    std::vector<uint64_t> _blocksAtStart;
};
