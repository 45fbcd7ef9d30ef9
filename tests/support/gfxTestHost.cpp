#include "gfxTestHost.h"

#include "engine/gfxHost.h"
#include "host/MemoryMgr.h"

#include "softddControl.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

void gfxTestHost::SetUp() {
    softdd::reset();
    gfxHost::reset();

    qoLogger::setCapture(true);
    qoLogger::clearCapture();
    const char* showLog = std::getenv("GFX_TEST_LOG");
    if (showLog && *showLog)
        qoLogger::setTerminal(stderr, qoLogger::colourWanted(stderr));
    else
        qoLogger::setTerminal(nullptr, false);

    g_MemoryPtr->resetCounters();
    _blocksAtStart.assign(MemoryMgr::kCategoryCount, 0);
    for (int c = 0; c < MemoryMgr::kCategoryCount; ++c)
        _blocksAtStart[c] = g_MemoryPtr->stats(c).blocks;

    std::string pattern = (std::filesystem::temp_directory_path() / "gfxtest-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << "cannot make a temporary directory";
    _tempDir = pattern;
    _settingsPath = tempPath("settings.ini");
    _preferences = new gfxPreferences(kSection, _settingsPath.c_str());

    _window = gfxHost::createWindow(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    ASSERT_NE(_window, nullptr);
}

void gfxTestHost::TearDown() {
    for (int c : checkedCategories) {
        if (c < 0 || c >= MemoryMgr::kCategoryCount) continue;
        EXPECT_EQ(g_MemoryPtr->stats(c).blocks, _blocksAtStart[c])
            << "blocks outstanding in memory category " << c;
    }
    if (!expectWrongFrees) {
        EXPECT_EQ(g_MemoryPtr->wrongCategoryFrees(), 0u) << "frees in the wrong category";
    }
    g_MemoryPtr->resetCounters();

    if (HasFailure()) {
        std::fprintf(stderr, "---- captured log ----\n%s---- end of log ----\n", plainLogText().c_str());
    }
    qoLogger::clearCapture();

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

std::vector<qoLogger::Entry_s> gfxTestHost::logEntries(int level) const {
    std::vector<qoLogger::Entry_s> entries;
    for (const qoLogger::Entry_s& entry : qoLogger::captured())
        if (level < 0 || entry.level == level) entries.push_back(entry);
    return entries;
}

std::string gfxTestHost::logText(int level) const {
    std::string text;
    for (const qoLogger::Entry_s& entry : logEntries(level))
        text += entry.text;
    return text;
}

std::string gfxTestHost::plainLogText(int level) const {
    return qoLogger::stripMarkup(logText(level));
}
