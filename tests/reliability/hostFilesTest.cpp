// The files the host and the stand-in write, as a hostile neighbour or a failing disk would have
// them: links planted where the writer works, a settings path that is a link, a settings file too
// large to read, two processes writing one file, and writes that the disk refuses half-way.
#include "testFiles.h"
#include "gfxTestHost.h"

#include "engine/gfxPng.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::entries;
using testsupport::fileText;

class HostFiles : public gfxTestHost {
protected:
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64 * 48 * 3, 0x5a);
    bool writeShot(const std::string& path) {
        return gfxWritePng(path.c_str(), 64, 48, 3, pixels.data(), 64 * 3);
    }
};

// Links planted under every name the writer could pick for its temporary file, or at the target,
// lead it nowhere: the file the links point at is untouched and the target becomes a plain file.
TEST_F(HostFiles, LinksPlantedBesideAnOutputFileAreNeverWrittenThrough) {
    const std::string victim = tempPath("victim.txt");
    std::ofstream(victim) << "precious";
    const std::string shot = tempPath("shot.png");
    // The names of this process's temporaries by the conventions writers use.
    const std::string pid = std::to_string(getpid());
    for (const std::string& name :
         {shot + ".tmp" + pid, shot + ".tmp", tempPath(".shot.png.tmp" + pid), shot})
        ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0) << name;
    ASSERT_TRUE(writeShot(shot));
    EXPECT_EQ(fileText(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shot))) << "the target is still a link";
    EXPECT_EQ(fileText(shot).substr(1, 3), "PNG");
}

// A settings path that is a link (to a file not made yet, or through a chain of links) is written
// through: the link stays, the file it names holds the setting.
TEST_F(HostFiles, SettingsWritesGoThroughLinksEvenToAFileNotYetMade) {
    fs::create_directory(tempPath("real"));
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link -> what it names
        std::string file;                                       // where the setting must land
    } cases[] = {
        {"to a missing file", {{"a.ini", "real/a.ini"}}, "real/a.ini"},
        {"absolute, to a missing file", {{"b.ini", tempPath("real/b.ini")}}, "real/b.ini"},
        {"a chain", {{"c.ini", "c2.ini"}, {"c2.ini", "real/c.ini"}}, "real/c.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& link : c.links)
            ASSERT_EQ(symlink(link.second.c_str(), tempPath(link.first).c_str()), 0);
        const std::string path = tempPath(c.links.front().first);
        ASSERT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "24", path.c_str()), TRUE);
        for (const auto& link : c.links)
            EXPECT_TRUE(fs::is_symlink(tempPath(link.first))) << link.first << " was replaced";
        EXPECT_EQ(GetPrivateProfileIntA(kSection, "ColorBits", 0, tempPath(c.file).c_str()), 24u);
        ASSERT_EQ(WritePrivateProfileStringA(kSection, "Fullscreen", "1", path.c_str()), TRUE);
        EXPECT_EQ(GetPrivateProfileIntA(kSection, "ColorBits", 0, path.c_str()), 24u)
            << "the first write was kept";
    }
    // A loop of links names no file at all.
    ASSERT_EQ(symlink("loop2.ini", tempPath("loop1.ini").c_str()), 0);
    ASSERT_EQ(symlink("loop1.ini", tempPath("loop2.ini").c_str()), 0);
    EXPECT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "24", tempPath("loop1.ini").c_str()), FALSE);
}

// A settings file beyond the size limit (1 MiB) is neither read nor changed, and the refusal
// costs no temporary; one below the limit works as usual. A write that would take a file past the
// limit is refused and leaves it as it was, still readable: the program never writes a settings
// file that it cannot read back.
TEST_F(HostFiles, ASettingsFileLargerThanTheLimitIsRefusedAndLeftAsItIs) {
    constexpr size_t kLimit = static_cast<size_t>(1) << 20;
    const struct {
        size_t size;
        bool read;    // the file is read
        bool written; // a write adding "Fullscreen=1" succeeds
    } cases[] = {
        {kLimit - 64, true, true},  {kLimit - 13, true, true}, // the result is exactly the limit
        {kLimit - 12, true, false}, {kLimit, true, false},
        {kLimit + 1, false, false}, {static_cast<size_t>(64) << 20, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string text = "[Graphics]\nColorBits=24\n;";
        text += std::string(c.size - text.size() - 1, 'x') + "\n";
        ASSERT_EQ(text.size(), c.size);
        writeSettingsText(text);
        EXPECT_EQ(GetPrivateProfileIntA(kSection, "ColorBits", 7, settingsPath().c_str()), c.read ? 24u : 7u);
        SetLastError(0);
        EXPECT_EQ(WritePrivateProfileStringA(kSection, "Fullscreen", "1", settingsPath().c_str()),
                  c.written ? TRUE : FALSE);
        if (!c.written) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
            EXPECT_TRUE(fileText(settingsPath()) == text) << "the file was changed";
        }
        EXPECT_EQ(GetPrivateProfileIntA(kSection, "ColorBits", 7, settingsPath().c_str()), c.read ? 24u : 7u)
            << "the file is no longer read after the write";
        EXPECT_EQ(entries(tempDir()), std::vector<std::string>{"settings.ini"});
    }
}

// Two processes writing different keys of one file at the same time: every write survives.
TEST_F(HostFiles, ConcurrentWritersOfOneSettingsFileLoseNoUpdate) {
    constexpr int kWrites = 400;
    const std::string path = settingsPath();
    writeSettingsText("[Graphics]\n");
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                const std::string key = "Key" + std::to_string(w) + "_" + std::to_string(i);
                ok = WritePrivateProfileStringA(kSection, key.c_str(), std::to_string(i).c_str(),
                                                path.c_str()) &&
                     ok;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write was refused";
    }
    int lost = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kWrites; ++i) {
            const std::string key = "Key" + std::to_string(w) + "_" + std::to_string(i);
            lost += static_cast<int>(GetPrivateProfileIntA(kSection, key.c_str(), -1, path.c_str())) != i;
        }
    EXPECT_EQ(lost, 0) << "of " << 2 * kWrites << " writes";
}

// A disk that refuses the bytes half-way (here a file-size limit, as a full disk would): the
// write fails, the old file stays, and no temporary is left behind.
TEST_F(HostFiles, AWriteTheDiskRefusesLeavesTheOldFileAndNoTemporary) {
    const std::string shot = tempPath("shot.png");
    ASSERT_TRUE(writeShot(shot));
    const std::string shotBefore = fileText(shot);
    writeSettingsText("[Graphics]\nColorBits=16\n");
    const std::string settingsBefore = fileText(settingsPath());
    std::vector<uint8_t> noise(256 * 256 * 3);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool pngWritten = gfxWritePng(shot.c_str(), 256, 256, 3, noise.data(), 256 * 3);
        const std::string big = std::string(8192, 'v');
        const bool settingWritten =
            WritePrivateProfileStringA(kSection, "Long", big.c_str(), settingsPath().c_str()) != FALSE;
        _exit((pngWritten ? 1 : 0) | (settingWritten ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write beyond the limit reported success";
    EXPECT_EQ(fileText(shot), shotBefore);
    EXPECT_EQ(fileText(settingsPath()), settingsBefore);
    EXPECT_EQ(entries(tempDir()), (std::vector<std::string>{"settings.ini", "shot.png"}));
}

} // namespace
