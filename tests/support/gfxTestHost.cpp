#include "gfxTestHost.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostLog.h"

#include "engine/gfxHost.h"
#include "engine/gfxHostMemory.h"

#include "softddControl.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

void gfxTestHost::SetUp() {
    softdd::reset();
    gfxHost::reset();

    gfxHostLog::setCapture(true);
    gfxHostLog::clearCapture();
    const char* showLog = std::getenv("GFX_TEST_LOG");
    if (showLog && *showLog)
        gfxHostLog::setTerminal(stderr, gfxHostLog::colourWanted(stderr));
    else
        gfxHostLog::setTerminal(nullptr, false);

    gfxHostMemory()->resetCounters();
    _blocksAtStart.assign(gfxHostMemoryMgr::kCategoryCount, 0);
    for (int c = 0; c < gfxHostMemoryMgr::kCategoryCount; ++c)
        _blocksAtStart[c] = gfxHostMemory()->stats(c).blocks;

    std::string pattern = (std::filesystem::temp_directory_path() / "gfxtest-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << "cannot make a temporary directory";
    _tempDir = pattern;
    _settingsPath = tempPath("settings.ini");
    _preferences = new gfxHostPreferences(kSection, _settingsPath.c_str());

    _window = gfxHost::createWindow(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    ASSERT_NE(_window, nullptr);
}

void gfxTestHost::TearDown() {
    for (int c : checkedCategories) {
        if (c < 0 || c >= gfxHostMemoryMgr::kCategoryCount) continue;
        EXPECT_EQ(gfxHostMemory()->stats(c).blocks, _blocksAtStart[c])
            << "blocks outstanding in memory category " << c;
    }
    if (!expectWrongFrees) {
        EXPECT_EQ(gfxHostMemory()->wrongCategoryFrees(), 0u) << "frees in the wrong category";
    }
    gfxHostMemory()->resetCounters();

    if (HasFailure()) {
        std::fprintf(stderr, "---- captured log ----\n%s---- end of log ----\n", plainLogText().c_str());
    }
    gfxHostLog::clearCapture();

    delete _preferences;
    _preferences = nullptr;
    if (!_tempDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(_tempDir, ignored);
    }
    gfxHost::reset();
    softdd::reset();
}

std::string gfxTestHost::tempPath(const std::string& name) const {
    return _tempDir + "/" + name;
}

void gfxTestHost::writeSettings(std::initializer_list<std::pair<const char*, int>> settings) const {
    std::string text = std::string("[") + kSection + "]\n";
    for (const auto& setting : settings)
        text += std::string(setting.first) + "=" + std::to_string(setting.second) + "\n";
    writeSettingsText(text);
}

void gfxTestHost::writeSettingsText(const std::string& text) const {
    std::ofstream file(_settingsPath, std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.good()) << "cannot write " << _settingsPath;
}

int gfxTestHost::readSetting(const char* key, int defaultValue) const {
    return static_cast<int>(GetPrivateProfileIntA(kSection, key, defaultValue, _settingsPath.c_str()));
}

std::vector<gfxHostLog::Entry> gfxTestHost::logEntries(int level) const {
    std::vector<gfxHostLog::Entry> entries;
    for (const gfxHostLog::Entry& entry : gfxHostLog::captured())
        if (level < 0 || entry.level == level) entries.push_back(entry);
    return entries;
}

std::string gfxTestHost::logText(int level) const {
    std::string text;
    for (const gfxHostLog::Entry& entry : logEntries(level))
        text += entry.text;
    return text;
}

std::string gfxTestHost::plainLogText(int level) const {
    return gfxHostLog::stripMarkup(logText(level));
}
