/*
 * Puts process-wide state into a known condition before a test and measures what the test left
 * behind. SetUp stores the block counts that TearDown compares with, and TearDown does its checks
 * before it resets anything, since a reset would hide leftovers. gfxTestHost builds on this: its
 * SetUp runs after the base's, and its TearDown deletes the preferences before the base counts
 * blocks.
 */
#include "gfxTestHost.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostLog.h"

#include "engine/gfxHost.h"
#include "engine/gfxHostMemory.h"

#include "device/gfxDirectDraw7.h"
#include "softddControl.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The stand-in, the host context and the plug-in's device state as a fresh process has them.
void resetProcessState() {
    softdd::reset();
    gfxHost::reset();
    gfxRestoreInitialDeviceState();
}

} // namespace

void gfxTestBase::SetUp() {
    // The reset comes first: the device lists that it frees belong to the manager in place.
    resetProcessState();
    // The flag records that a swap took place, so TearDown restores the previous manager only when
    // there is one to restore, even if that pointer was null.
    if (MemoryMgr* own = ownMemory()) {
        _previousMemory = g_MemoryPtr;
        g_MemoryPtr = own;
        _memoryInstalled = true;
    }

    gfxHostLog::setCapture(true);
    gfxHostLog::clearCapture();
    const char* showLog = std::getenv("GFX_TEST_LOG");
    // A variable that is set but empty counts as not set.
    if (showLog && *showLog)
        gfxHostLog::setTerminal(stderr, gfxHostLog::colourWanted(stderr));
    else
        gfxHostLog::setTerminal(nullptr, false);

    // A test that took the manager away and failed before putting it back leaves the next one a
    // manager that accounts.
    if (!g_MemoryPtr) g_MemoryPtr = new gfxHostMemoryMgr();
    // A failed assertion leaves only this function, and GoogleTest still calls TearDown. That is
    // why TearDown has to cope with an empty _blocksAtStart and an empty _tempDir.
    ASSERT_NE(gfxHostMemory(), nullptr) << "g_MemoryPtr is not the host's memory manager";
    gfxHostMemory()->resetCounters();
    _blocksAtStart.assign(gfxHostMemoryMgr::kCategoryCount, 0);
    for (int c = 0; c < gfxHostMemoryMgr::kCategoryCount; ++c)
        _blocksAtStart[c] = gfxHostMemory()->stats(c).blocks;

    std::string pattern = (std::filesystem::temp_directory_path() / "gfxtest-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer. _tempDir is set
    // only after success, which keeps TearDown from removing a directory that was never made.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << "cannot make a temporary directory";
    _tempDir = pattern;
}

void gfxTestBase::TearDown() {
    if (expectNoLiveObjects) {
        const softdd::LiveCounts live = softdd::liveObjects();
        EXPECT_EQ(live.directDraw, 0) << "a DirectDraw object outlived its holders";
        EXPECT_EQ(live.surfaces, 0) << "a surface outlived its holders";
        EXPECT_EQ(live.clippers, 0) << "a clipper outlived its holders";
    }
    if (gfxHostMemoryMgr* memory = gfxHostMemory()) {
        for (int c : checkedCategories) {
            // Skips numbers that are no category, and all of them when SetUp stopped before it
            // took the baseline.
            if (c < 0 || c >= gfxHostMemoryMgr::kCategoryCount ||
                static_cast<size_t>(c) >= _blocksAtStart.size())
                continue;
            EXPECT_EQ(memory->stats(c).blocks, _blocksAtStart[c])
                << "blocks outstanding in memory category " << c;
        }
        if (!expectWrongFrees) {
            EXPECT_EQ(memory->wrongCategoryFrees(), 0u) << "frees in the wrong category";
        }
        memory->resetCounters();
    } else {
        ADD_FAILURE() << "g_MemoryPtr is not the host's memory manager at the end of the test";
    }

    // Placed after the checks above so that their failures also print the log, and before the
    // capture is cleared.
    if (HasFailure()) {
        std::fprintf(stderr, "---- captured log ----\n%s---- end of log ----\n", plainLogText().c_str());
    }
    gfxHostLog::clearCapture();
    gfxHostLog::setCapture(false);

    if (!_tempDir.empty()) {
        // A test may have taken its own rights to the directory away.
        std::error_code ignored;
        // The overloads taking an error code do not throw on file system errors, so a failed
        // clean-up cannot cut the remaining steps short.
        std::filesystem::permissions(_tempDir, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(_tempDir, ignored);
        _tempDir.clear();
    }
    // The reset frees device lists that belong to the manager in place, so the previous manager
    // returns only afterwards.
    resetProcessState();
    if (_memoryInstalled) {
        g_MemoryPtr = _previousMemory;
        _memoryInstalled = false;
    }
}

std::string gfxTestBase::tempPath(const std::string& name) const {
    return _tempDir + "/" + name;
}

std::vector<gfxHostLog::Entry> gfxTestBase::logEntries(int level) const {
    std::vector<gfxHostLog::Entry> entries;
    for (const gfxHostLog::Entry& entry : gfxHostLog::captured())
        if (level < 0 || entry.level == level) entries.push_back(entry);
    return entries;
}

std::string gfxTestBase::logText(int level) const {
    std::string text;
    for (const gfxHostLog::Entry& entry : logEntries(level))
        text += entry.text;
    return text;
}

std::string gfxTestBase::plainLogText(int level) const {
    return gfxHostLog::stripMarkup(logText(level));
}

void gfxTestHost::SetUp() {
    gfxTestBase::SetUp();
    // A fatal failure in the base ends only the base's SetUp. Going on with an empty _tempDir
    // would make the settings path "/settings.ini", outside any temporary directory.
    if (HasFatalFailure()) return;
    _settingsPath = tempPath("settings.ini");
    _preferences = new gfxHostPreferences(kSection, _settingsPath.c_str());
    _window = gfxHost::createWindow(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    ASSERT_NE(_window, nullptr);
}

void gfxTestHost::TearDown() {
    // The pointer is still null if SetUp stopped early, and deleting null does nothing.
    delete _preferences;
    _preferences = nullptr;
    gfxTestBase::TearDown();
}

void gfxTestHost::writeSettings(std::initializer_list<std::pair<const char*, int>> settings) const {
    std::string text = std::string("[") + kSection + "]\n";
    for (const auto& setting : settings)
        text += std::string(setting.first) + "=" + std::to_string(setting.second) + "\n";
    writeSettingsText(text);
}

void gfxTestHost::writeSettingsText(const std::string& text) const {
    // Truncation drops all earlier settings, and binary mode keeps line ends exactly as given.
    std::ofstream file(_settingsPath, std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.good()) << "cannot write " << _settingsPath;
}

int gfxTestHost::readSetting(const char* key, int defaultValue) const {
    // The platform call returns an unsigned value; the cast turns a default of -1 back into -1.
    return static_cast<int>(GetPrivateProfileIntA(kSection, key, defaultValue, _settingsPath.c_str()));
}
