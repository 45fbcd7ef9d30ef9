// The fixtures every suite of the project derives from, directly or through a fixture of its own.
//
// gfxTestBase, the root, gives each test the state of a fresh process and checks what the test
// left behind. Before each test it
//   - resets the display stand-in (softdd::reset), the host context (gfxHost::reset) and the
//     plug-in's device state (gfxRestoreInitialDeviceState),
//   - points g_MemoryPtr at the fixture's own memory manager when it has one (ownMemory), resets
//     the manager's counters and notes the blocks outstanding per category,
//   - captures the log (the terminal sink is off unless GFX_TEST_LOG is set in the environment),
//   - makes a temporary directory, removed afterwards with all it holds.
// After each test it
//   - fails the test if the stand-in still holds a DirectDraw object, a surface or a clipper
//     (unless expectNoLiveObjects is cleared), if a category listed in checkedCategories has more
//     or fewer blocks than at the start, or if a free went to the wrong category (unless
//     expectWrongFrees is set),
//   - prints the captured log when the test failed,
//   - resets the stand-in, the host context and the device state again, and gives g_MemoryPtr
//     back its previous manager.
//
// gfxTestHost adds what a host gives the plug-in: a settings file in the temporary directory with
// a gfxPreferences for section kSection of it (the file itself is written only by writeSettings
// or the code under test), and the engine window at (kWindowX, kWindowY) with client size and
// configured window size kWindowWidth x kWindowHeight. The stand-in's own suites derive from the
// root, not from it: their windows and objects are the subject of their tests.
//
// Derived fixtures that override SetUp or TearDown call the base SetUp first and the base TearDown
// after releasing what they hold, so that the checks see the state the test really leaves.
#pragma once

#include "host/gfxRenderer.h"
#include "host/MemoryMgr.h"
#include "engine/gfxHostFramework.h"
#include "host/gfxHostTypes.h"
#include "engine/gfxHostLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class gfxTestBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The memory categories balanced at the end of the test (default: every category).
    std::vector<int> checkedCategories{0, 1, 2, 3, 4, 5, 6, 7};
    bool expectWrongFrees = false;
    // Whether the stand-in must hold no DirectDraw object, surface or clipper at the end.
    bool expectNoLiveObjects = true;

    // A memory manager of the fixture's own for the test's allocations, or null for g_MemoryPtr's.
    virtual MemoryMgr* ownMemory() { return nullptr; }

    // The temporary directory, and a path inside it.
    const std::string& tempDir() const { return _tempDir; }
    std::string tempPath(const std::string& name) const;

    // The captured log calls, all or those of one level.
    std::vector<gfxHostLog::Entry> logEntries(int level = -1) const;
    // The captured texts of one level (all levels for -1) joined, markup kept.
    std::string logText(int level = -1) const;
    // The same with the markup stripped, as the log file shows it.
    std::string plainLogText(int level = -1) const;

private:
    std::string _tempDir;
    std::vector<uint64_t> _blocksAtStart;
    MemoryMgr* _previousMemory = nullptr;
    bool _memoryInstalled = false;
};

class gfxTestHost : public gfxTestBase {
public:
    static constexpr const char* kSection = "Graphics";
    static constexpr int kWindowX = 100;
    static constexpr int kWindowY = 80;
    static constexpr int kWindowWidth = 640;
    static constexpr int kWindowHeight = 480;

protected:
    void SetUp() override;
    void TearDown() override;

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

private:
    std::string _settingsPath;
    gfxHostPreferences* _preferences = nullptr;
    HWND _window = nullptr;
};
