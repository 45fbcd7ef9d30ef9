// GetPrivateProfileIntA and WritePrivateProfileStringA over real files.
#include "gfxTestHost.h"
#include "softddControl.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The root's temporary directory, with the path of a settings file in it.
class Profile : public gfxTestBase {
protected:
    // The path is only prepared here; each test puts its own starting text there with write().
    void SetUp() override {
        gfxTestBase::SetUp();
        dir = tempDir();
        path = tempPath("settings.ini");
    }
    // Binary mode keeps \r\n and \n exactly as given, which the byte-for-byte comparisons need.
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call reads it.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const { return testsupport::fileText(path); }
    // Counts files and subdirectories alike, so a leftover temporary file of whatever name shows
    // up.
    size_t filesInDir() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
    std::string path;
};

TEST_F(Profile, ReadsIntegersLikeThePlatform) {
    write("; comment = 5\n"
          "Fullscreen=3\n"
          "[Display]\n"
          "Fullscreen=1\n"
          "  colorbits = 16  \r\n"
          "MonitorId=abc\n"
          "Negative= -5\n"
          "Mixed=12px\n"
          "Empty=\n"
          ";Commented=8\n"
          "[ other ]\n"
          "Fullscreen=7\n"
          "[display]\n"
          "Late=4\n");
    struct Case {
        const char* section;
        const char* key;
        int defaultValue;
        int expected;
    };
    // Names match in any case and without surrounding blanks, so "[ other ]" answers to Other. A
    // key that is present never gives the default: abc and an empty value read as 0, and 12px as
    // 12. Late gives its default 6 because it stands in a second [display] section and only the
    // first is searched. The Fullscreen=3 ahead of all sections belongs to none.
    const Case cases[] = {
        {"display", "FULLSCREEN", 9, 1}, {"Display", "ColorBits", 32, 16}, {"Display", "MonitorId", 3, 0},
        {"Display", "Negative", 0, -5},  {"Display", "Mixed", 0, 12},      {"Display", "Empty", 4, 0},
        {"Display", "Commented", 2, 2},  {"Display", "Missing", 32, 32},   {"Other", "fullscreen", 0, 7},
        {"Display", "Late", 6, 6},       {"Nowhere", "Fullscreen", 5, 5},
    };
    // The function returns an unsigned value, so the cast to int is what turns the result for
    // Negative back into -5.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA(c.section, c.key, c.defaultValue, path.c_str())),
                  c.expected)
            << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileIntA("Display", "Fullscreen", 11, (dir / "none.ini").c_str()), 11u);
    EXPECT_EQ(GetPrivateProfileIntA("Display", "Fullscreen", 12, dir.c_str()), 12u) << "a directory";
    // A null key gives the default even though the file and section exist.
    EXPECT_EQ(GetPrivateProfileIntA("Display", nullptr, 13, path.c_str()), 13u);
}

TEST_F(Profile, WritesKeepEveryOtherLineInPlace) {
    // The last line has no line ending on purpose, so that adding a key to [Input] must first end
    // the Mouse line.
    write("; settings of the game\r\n"
          "[Display]\r\n"
          "Fullscreen = 0\r\n"
          "; depth of the full-screen mode\r\n"
          "ColorBits=32\r\n"
          "\r\n"
          "[Sound]\r\n"
          "Volume=80\r\n"
          "[Old]\r\n"
          "Stale=1\r\n"
          "[Input]\r\n"
          "Mouse=1");
    // Only the value changes: the key keeps its spelling in the file and the blanks around the
    // equals sign.
    ASSERT_TRUE(WritePrivateProfileStringA("display", "FULLSCREEN", "1", path.c_str()));
    // A new key goes after the last key of its section, ahead of the blank line that separates it
    // from [Sound].
    ASSERT_TRUE(WritePrivateProfileStringA("Display", "MonitorId", "2", path.c_str()));
    // A null value deletes the key but leaves the [Sound] header, even with no keys under it.
    ASSERT_TRUE(WritePrivateProfileStringA("Sound", "Volume", nullptr, path.c_str()));
    // A null key deletes the whole section, header included.
    ASSERT_TRUE(WritePrivateProfileStringA("old", nullptr, nullptr, path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Input", "Keys", "3", path.c_str()));
    // A missing section is added at the end after a blank line, using the \r\n endings of the rest
    // of the file.
    ASSERT_TRUE(WritePrivateProfileStringA("New", "Value", "x y", path.c_str()));
    // Deleting a key that is not there succeeds and changes nothing.
    ASSERT_TRUE(WritePrivateProfileStringA("Sound", "Missing", nullptr, path.c_str()));
    EXPECT_EQ(read(), "; settings of the game\r\n"
                      "[Display]\r\n"
                      "Fullscreen = 1\r\n"
                      "; depth of the full-screen mode\r\n"
                      "ColorBits=32\r\n"
                      "MonitorId=2\r\n"
                      "\r\n"
                      "[Sound]\r\n"
                      "[Input]\r\n"
                      "Mouse=1\r\n"
                      "Keys=3\r\n"
                      "\r\n"
                      "[New]\r\n"
                      "Value=x y\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("Display", "Fullscreen", 0, path.c_str()), 1u);
    EXPECT_EQ(filesInDir(), 1u) << "no temporary file is left behind";

    // A new file in an existing directory, keeping its mode on rewrite.
    const std::string fresh = (dir / "fresh.ini").string();
    ASSERT_TRUE(WritePrivateProfileStringA("Display", "ColorBits", "16", fresh.c_str()));
    ASSERT_EQ(chmod(fresh.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("Display", "ColorBits", "24", fresh.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("display", "colorbits", 0, fresh.c_str()), 24u);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions, which the rewrite
    // must have carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Profile, RefusesWhatCannotBeWrittenAndLeavesTheFileAlone) {
    write("[Display]\nFullscreen=0\n");
    const std::string before = read();
    // Written as it is, this value would start a new section in the file.
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Fullscreen", "1\n[Evil]", path.c_str()));
    // A key with an equals sign would be read back as the key Full, so it is refused.
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Full=screen", "1", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "Fullscreen", "1", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Fullscreen", "1", nullptr));

    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Fullscreen", "1", path.c_str())) << "read-only file";
    // Writable again, so that the later refusals come from their own cause and not from this mode.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    // A directory stands where the file should go. It stays there and is the second entry counted
    // at the end.
    fs::create_directory(dir / "taken.ini");
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Fullscreen", "1", (dir / "taken.ini").c_str()));
    EXPECT_FALSE(
        WritePrivateProfileStringA("Display", "Fullscreen", "1", (dir / "missing" / "x.ini").c_str()));

    // The file itself is writable at this point; the directory's mode alone must make the write
    // fail.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Fullscreen", "1", path.c_str()))
        << "read-only directory";
    // Restored so that entries in the directory can be removed again afterwards.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);

    // One comparison covers all eight refusals: none of them may have changed a byte or left a
    // temporary file.
    EXPECT_EQ(read(), before);
    EXPECT_EQ(filesInDir(), 2u);
}

} // namespace
