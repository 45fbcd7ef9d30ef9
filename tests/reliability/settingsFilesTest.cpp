// Settings and output files under bad conditions: corrupt or hostile settings, a file that cannot
// be written, a directory in its place, and a writer killed in the middle of its writes. The
// renderer starts from defaults where a setting makes no sense and ends cleanly where a write is
// refused; a file is always either its old or its new self, never torn.
#include "gfxTestHost.h"
#include "testFiles.h"
#include "engine/gfxHostFramework.h"

#include "engine/gfxHost.h"
#include "engine/gfxPng.h"
#include "engine/gfxHostImage.h"
#include "renderer/gfxRendererDD7.h"
#include "softddControl.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::fileText;

// The names in a directory other than the ones given: what a writer left behind.
std::vector<std::string> otherEntries(const std::string& directory,
                                      std::initializer_list<std::string> expected) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    return others;
}

class SettingsFiles : public gfxTestHost {
protected:
    // A whole start-up and shutdown on the given settings path; what initialize answered.
    int startAndStop(const char* path, bool* fullscreen = nullptr) {
        gfxHostPreferences preferences(kSection, path);
        gfxSubsystem* subsystem = CreateGfxSubsystem();
        EXPECT_NE(subsystem, nullptr);
        if (!subsystem) return -1;
        gfxRenderer* renderer = subsystem->_renderer;
        const int started = renderer->initialize(&preferences, window());
        if (fullscreen) *fullscreen = softdd::cooperativeFlags(lastDirectDraw()) & DDSCL_FULLSCREEN;
        renderer->shutdown();
        gfxHostDeleteSubsystem(subsystem);
        const softdd::LiveCounts live = softdd::liveObjects();
        EXPECT_EQ(live.directDraw + live.surfaces + live.clippers, 0) << "objects alive after shutdown";
        return started;
    }

    // The DirectDraw object of the last start-up, found in the journal.
    static const IDirectDraw7* lastDirectDraw() {
        const IDirectDraw7* directDraw = nullptr;
        for (const softdd::JournalEntry& e : softdd::journal())
            if (e.method == softdd::Method::SetCooperativeLevel)
                directDraw = static_cast<const IDirectDraw7*>(e.object);
        return directDraw;
    }
};

// Values the platform reads as numbers in its own way (decimal digits up to the first other
// character, modulo 2^32), and lines that are no settings at all: start-up goes on from what they
// read as, and a mode that cannot be used is replaced by one that can.
TEST_F(SettingsFiles, CorruptLinesAndHugeOrNegativeValuesStartFromUsableModes) {
    softdd::setDesktopMode(1024, 768, 32);
    const struct {
        const char* name;
        std::string text;
        bool fullscreen; // the mode start-up settles on
    } cases[] = {
        {"binary garbage", std::string("\x00\xff[\x01Graphics\x7f]=\n==\r\r\n\x00", 15), false},
        {"not numbers", "[Graphics]\nFullscreen=banana\nColorBits=\nMonitorId==7\n", false},
        {"huge depth", "[Graphics]\nFullscreen=1\nColorBits=99999999999999999999\n", true},
        {"negative depth", "[Graphics]\nFullscreen=1\nColorBits=-32\n", true},
        {"negative or huge monitor", "[Graphics]\nMonitorId=-1\n[graphics]\nMonitorId=4294967296\n", false},
        {"missing section", "[Other]\nFullscreen=1\nColorBits=16\n", false},
        {"no line ends, spaces", "  [ Graphics ]  \n  Fullscreen  =  0  ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettingsText(c.text);
        bool fullscreen = false;
        EXPECT_EQ(startAndStop(settingsPath().c_str(), &fullscreen), 1) << plainLogText();
        EXPECT_EQ(fullscreen, c.fullscreen);
        if (c.fullscreen) {
            EXPECT_EQ(readSetting("ColorBits"), 16) << "a usable depth was written back";
        }
    }
}

// A settings file the renderer cannot write: reads still work, every write answers FALSE and
// leaves the file as it was, and a mode policy that depends on its writes ends after its bounded
// passes instead of going round for ever.
TEST_F(SettingsFiles, UnwritableSettingsGiveACleanFalseAndABoundedStartUp) {
    // Windowed is refused on this desktop, and the window's size exists in no full-screen mode:
    // the policy would write Fullscreen back and forth.
    softdd::setDesktopMode(640, 480, 32);
    gfxHost::setWindowSize(700, 500);
    const std::string readOnly = tempPath("readonly.ini");
    const std::string directory = tempPath("directory.ini");
    std::ofstream(readOnly) << "[Graphics]\nFullscreen=0\n";
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_TRUE(std::filesystem::create_directory(directory));

    for (const std::string& path : {readOnly, directory}) {
        SCOPED_TRACE(path);
        const std::string before = fileText(path);
        EXPECT_EQ(WritePrivateProfileStringA(kSection, "Fullscreen", "1", path.c_str()), FALSE);
        const UINT expected = path == directory ? 7 : 0; // a directory reads as no file: the default
        EXPECT_EQ(GetPrivateProfileIntA(kSection, "Fullscreen", 7, path.c_str()), expected);
        // The policy's passes, each storing at most the two settings it chooses by, each store
        // tried twice: a bound the renderer's writes stay within however the file refuses them.
        softdd::clearJournal();
        EXPECT_EQ(startAndStop(path.c_str()), 0);
        const size_t writes = softdd::countCalls(softdd::Method::WritePrivateProfileStringA);
        EXPECT_GT(writes, 0u) << "the policy never tried to write the settings";
        EXPECT_LE(writes, 3u * 2 * 2);
        EXPECT_EQ(fileText(path), before);
        EXPECT_TRUE(std::filesystem::is_directory(directory));
    }
    // No temporary file was left beside them.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir()))
        entries += entry.path() != readOnly && entry.path() != directory &&
                   entry.path().filename() != "settings.ini";
    EXPECT_EQ(entries, 0u);
}

// Runs `write(iteration)` in a child for ever and kills it with SIGKILL `delay` after its first
// iteration ended (which it reports through a pipe), so that every round has a whole first file to
// tear and the kill lands somewhere in a later write, wherever the machine's load puts it.
template <class Write> void killMidway(std::chrono::microseconds delay, Write write) {
    int firstDone[2];
    ASSERT_EQ(pipe(firstDone), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(firstDone[0]);
        for (int i = 1;; ++i) {
            write(i);
            if (i == 1) {
                const char done = 1;
                if (::write(firstDone[1], &done, 1) != 1) _exit(1);
                close(firstDone[1]);
            }
        }
    }
    close(firstDone[1]);
    char done = 0;
    const ssize_t reported = read(firstDone[0], &done, 1);
    close(firstDone[0]);
    if (reported == 1) std::this_thread::sleep_for(delay);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(reported, 1) << "the writer ended before its first iteration did";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";
}

// Each iteration writes its number to every key in turn, so after a kill the keys read, in order,
// the number of the iteration in progress and of the one before: never a key missing, never a value
// that no iteration wrote.
TEST_F(SettingsFiles, AWriterKilledMidwayLeavesTheFileWhole) {
    static const char* const kKeys[] = {"Fullscreen", "ColorBits", "MonitorId"};
    const std::string path = settingsPath();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeSettingsText(
            "; kept comment\n[Graphics]\nFullscreen=0\nColorBits=0\nMonitorId=0\n[Other]\nx=1\n");
        killMidway(std::chrono::milliseconds(5 + 7 * round), [&](int i) {
            for (const char* key : kKeys)
                WritePrivateProfileStringA(kSection, key, std::to_string(i).c_str(), path.c_str());
        });
        const std::string text = fileText(path);
        EXPECT_EQ(text.rfind("; kept comment\n[Graphics]\n", 0), 0u) << text;
        EXPECT_NE(text.find("\n[Other]\nx=1\n"), std::string::npos) << text;
        int values[3];
        for (int k = 0; k < 3; ++k) {
            values[k] = readSetting(kKeys[k], -1);
            EXPECT_GE(values[k], 0) << kKeys[k] << " missing:\n" << text;
        }
        EXPECT_TRUE(values[0] >= values[1] && values[1] >= values[2] && values[2] >= values[0] - 1)
            << values[0] << " " << values[1] << " " << values[2];
        // The next write of the file removes what the killed writer left.
        ASSERT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "16", path.c_str()), TRUE);
        EXPECT_EQ(otherEntries(tempDir(), {"settings.ini"}), std::vector<std::string>());
    }
}

// Screenshots and assets go through the same replace-by-rename: a writer killed while it writes
// leaves a PNG that decodes whole.
TEST_F(SettingsFiles, AScreenshotWriterKilledMidwayLeavesAWholePng) {
    const std::string path = tempPath("shot.png");
    constexpr int kWidth = 640, kHeight = 400;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    int checked = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(path);
        killMidway(std::chrono::milliseconds(100 + 80 * round), [&](int i) {
            for (size_t p = 0; p < pixels.size(); ++p)
                pixels[p] = static_cast<uint8_t>(p * 131 + i * 7 + (p >> 9));
            gfxWritePng(path.c_str(), kWidth, kHeight, 3, pixels.data(), kWidth * 3);
        });
        if (std::filesystem::exists(path)) { // the kill follows a first whole write, renamed in place
            gfxHostImage image;
            ASSERT_EQ(image.loadImage(path.c_str()), 1) << "a torn PNG";
            EXPECT_EQ(image._width, kWidth);
            EXPECT_EQ(image._height, kHeight);
            ++checked;
        }
        // The next write of the file removes what the killed writer left.
        ASSERT_TRUE(gfxWritePng(path.c_str(), kWidth, kHeight, 3, pixels.data(), kWidth * 3));
        EXPECT_EQ(otherEntries(tempDir(), {"shot.png", "settings.ini"}), std::vector<std::string>());
    }
    EXPECT_GT(checked, 0) << "no round lasted long enough for a first PNG";
}

} // namespace

namespace {

// A last line that ends in a carriage return without a newline: what a write adds must be read
// back, so the write may not take that lone carriage return as the file's line end.
TEST_F(SettingsFiles, WritesToAFileEndingInALoneCarriageReturnReadBack) {
    // "[\r" is a header of the section named "" once its line end is complete.
    for (const char* text : {"x\r", "\r", "[Other]\r\nk=1\r", "[\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        for (const char* section : {kSection, ""}) {
            writeSettingsText(text);
            ASSERT_EQ(WritePrivateProfileStringA(section, "ColorBits", "24", settingsPath().c_str()), TRUE);
            EXPECT_EQ(GetPrivateProfileIntA(section, "ColorBits", -1, settingsPath().c_str()), 24u)
                << "section \"" << section << "\": " << testing::PrintToString(fileText(settingsPath()));
            EXPECT_EQ(fileText(settingsPath()).rfind(text, 0), 0u) << "the old text is kept";
        }
    }
}

} // namespace
