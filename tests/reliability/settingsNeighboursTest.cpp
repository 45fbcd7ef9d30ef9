// The settings file among hostile or careless neighbours: another user holding a lock, objects
// planted where the lock file goes, a file shared by a group or by hard links, a folder that takes
// no writes, a byte order mark, files named like the writer's temporaries. No lock is waited for
// without limit (the waits here count tries instead of sleeping), nothing is silently unlocked, and
// no write leaves a file that the next reader or owner cannot use.
#include "testFiles.h"
#include "gfxTestHost.h"

#include "files/gfxFile.h"
#include "files/gfxFileSystem.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::entries;
using testsupport::fileText;

bool isRoot() {
    return geteuid() == 0;
}

// A wait that never sleeps: it counts the pauses, and may act at one of them.
struct CountedWait {
    int pauses = 0;
    gfxFile::Wait wait(int tries, std::function<void(int)> atPause = nullptr) {
        gfxFile::Wait w;
        w.tries = tries;
        w.pause = [this, atPause](int failedTry) {
            ++pauses;
            if (atPause) atPause(failedTry);
        };
        return w;
    }
};

// Another process's lock on the open file, as a second writer would hold it.
bool holdFileLock(int fd) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

class SettingsNeighbours : public gfxTestHost {
protected:
    gfxFile::Status setColorBits(const std::string& path, const char* value, const gfxFile::Wait& wait,
                                 std::string* error = nullptr) {
        return gfxFile::update(
            path, 1 << 20,
            [&](std::string& content, bool, std::string&) {
                content = std::string("[Graphics]\nColorBits=") + value + "\n";
                return true;
            },
            error, nullptr, wait);
    }
};

// A lock another program holds is waited for as long as the wait says, then given up with the
// reason; a hold that ends during the wait is taken. The same for the lock of a settings update.
TEST_F(SettingsNeighbours, LocksHeldElsewhereAreWaitedForABoundedNumberOfTries) {
    const std::string lockPath = tempPath(".settings.ini.lock");
    {
        auto holder = std::make_unique<gfxFile::Lock>(lockPath);
        ASSERT_TRUE(holder->held()) << holder->error();
        CountedWait counted;
        const gfxFile::Lock refused(lockPath, settingsPath(), counted.wait(5));
        EXPECT_FALSE(refused.held());
        EXPECT_FALSE(refused.folderClosed());
        EXPECT_NE(refused.error().find("gave up after 5 tries"), std::string::npos) << refused.error();
        EXPECT_EQ(counted.pauses, 4);
        CountedWait released;
        const gfxFile::Lock taken(lockPath, settingsPath(), released.wait(5, [&](int failedTry) {
            if (failedTry == 2) holder.reset();
        }));
        EXPECT_TRUE(taken.held()) << taken.error();
        EXPECT_EQ(released.pauses, 2);
    }

    writeSettingsText("[Graphics]\nColorBits=16\n");
    const std::string before = fileText(settingsPath());
    const int other = open(settingsPath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(holdFileLock(other));
    CountedWait counted;
    std::string error;
    EXPECT_EQ(setColorBits(settingsPath(), "24", counted.wait(3), &error), gfxFile::Status::Busy);
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_EQ(counted.pauses, 2);
    EXPECT_EQ(fileText(settingsPath()), before);
    CountedWait released;
    EXPECT_EQ(setColorBits(settingsPath(), "24", released.wait(3, [&](int) { close(other); })),
              gfxFile::Status::Written);
    EXPECT_EQ(readSetting("ColorBits"), 24);
    EXPECT_EQ(entries(tempDir()), (std::vector<std::string>{".settings.ini.lock", "settings.ini"}));
}

// Anyone who may only read the settings folder or file can lock them the way readers lock (flock),
// but that holds no writer up: a settings write waits only for those who may write the file.
TEST_F(SettingsNeighbours, AReadersLockHoldsNoWriterUp) {
    writeSettingsText("[Graphics]\nColorBits=16\n");
    const int folder = open(tempDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = open(settingsPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_GE(file, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    ASSERT_EQ(flock(file, LOCK_EX), 0);
    EXPECT_FALSE(holdFileLock(file)) << "a descriptor open for reading took a writer's lock";
    CountedWait counted;
    EXPECT_EQ(setColorBits(settingsPath(), "32", counted.wait(1)), gfxFile::Status::Written);
    EXPECT_EQ(WritePrivateProfileStringA(kSection, "Fullscreen", "1", settingsPath().c_str()), TRUE);
    EXPECT_EQ(readSetting("ColorBits"), 32);
    close(file);
    close(folder);
}

// What is not a regular file at the lock's path is refused with the reason, never locked through
// or ignored; a lock file made anew takes the permissions of the file it guards.
TEST_F(SettingsNeighbours, ALockFileThatIsNoRegularFileIsRefusedAndANewOneTakesTheGuardedFilesMode) {
    const std::string victim = tempPath("victim");
    std::ofstream(victim) << "precious";
    const struct {
        const char* name;
        std::function<void(const std::string&)> plant;
        const char* reason;
    } cases[] = {
        {"a link", [&](const std::string& p) { ASSERT_EQ(symlink(victim.c_str(), p.c_str()), 0); },
         "symbolic link"},
        {"a dangling link", [&](const std::string& p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); },
         "symbolic link"},
        {"a directory", [](const std::string& p) { ASSERT_TRUE(fs::create_directory(p)); }, "directory"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lockPath = tempPath(std::string(".") + c.name + ".lock");
        c.plant(lockPath);
        CountedWait counted;
        const gfxFile::Lock lock(lockPath, settingsPath(), counted.wait(3));
        EXPECT_FALSE(lock.held());
        EXPECT_FALSE(lock.folderClosed());
        EXPECT_NE(lock.error().find(c.reason), std::string::npos) << lock.error();
        EXPECT_EQ(counted.pauses, 0) << "a planted object is refused at once";
    }
    EXPECT_EQ(fileText(victim), "precious");
    EXPECT_FALSE(fs::exists(tempPath("nowhere")));

    // Group-writable settings (umask 022 would make the lock file 0644): the lock file is too.
    writeSettingsText("[Graphics]\n");
    ASSERT_EQ(chmod(settingsPath().c_str(), 0660), 0);
    const std::string lockPath = tempPath(".settings.ini.lock");
    {
        const gfxFile::Lock lock(lockPath, settingsPath());
        ASSERT_TRUE(lock.held()) << lock.error();
    }
    struct stat st;
    ASSERT_EQ(stat(lockPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// A folder that cannot be looked into, or that takes no new file, is said to be so: the first is
// an error, the second leaves the caller free to go on (nothing can be written there by renaming).
// Permission bits bind only a user without privilege.
TEST_F(SettingsNeighbours, ClosedFoldersAreNamedNotSilentlyUnlocked) {
    if (isRoot()) GTEST_SKIP() << "permission bits do not bind the superuser";
    const std::string folder = tempPath("closed");
    ASSERT_TRUE(fs::create_directory(folder));
    for (const mode_t mode : {0555, 0000}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        const gfxFile::Lock lock(folder + "/.settings.ini.lock", folder + "/settings.ini");
        EXPECT_FALSE(lock.held());
        EXPECT_FALSE(lock.error().empty());
        EXPECT_EQ(lock.folderClosed(), mode == 0555);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
}

// A write that changes nothing touches nothing, so a folder or file that takes no writes does not
// refuse it; one that does change the file is still refused there, the file left as it was.
TEST_F(SettingsNeighbours, AWriteThatChangesNothingSucceedsWhereNothingCanBeWritten) {
    writeSettingsText("[Graphics]\nFullscreen=0\nColorBits=32");
    const std::string before = fileText(settingsPath());
    struct stat old;
    ASSERT_EQ(stat(settingsPath().c_str(), &old), 0);
    for (const bool readOnlyFile : {false, true}) {
        SCOPED_TRACE(readOnlyFile ? "read-only file" : "read-only folder");
        ASSERT_EQ(chmod(settingsPath().c_str(), readOnlyFile ? 0444 : 0644), 0);
        ASSERT_EQ(chmod(tempDir().c_str(), readOnlyFile ? 0755 : 0555), 0);
        EXPECT_EQ(WritePrivateProfileStringA(kSection, "Fullscreen", "0", settingsPath().c_str()), TRUE);
        EXPECT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "32", settingsPath().c_str()), TRUE)
            << "the last line, without a line end";
        EXPECT_EQ(WritePrivateProfileStringA(kSection, "Fullscreen", "1", settingsPath().c_str()), FALSE);
        EXPECT_EQ(fileText(settingsPath()), before);
        struct stat now;
        ASSERT_EQ(stat(settingsPath().c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, old.st_ino) << "the file was replaced";
    }
    ASSERT_EQ(chmod(tempDir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(settingsPath().c_str(), 0644), 0);
    EXPECT_EQ(entries(tempDir()), std::vector<std::string>{"settings.ini"});
}

// A write that would take the file past what a reader takes is refused before anything is
// written, so the file stays readable and the program's next start reads it.
TEST_F(SettingsNeighbours, AnUpdateWhoseResultTheReaderWouldRefuseIsNotWritten) {
    writeSettingsText("12345");
    for (const size_t limit : {static_cast<size_t>(5), static_cast<size_t>(9)}) {
        SCOPED_TRACE(limit);
        std::string error;
        const gfxFile::Status status = gfxFile::update(
            settingsPath(), limit,
            [](std::string& content, bool, std::string&) {
                content += "67890";
                return true;
            },
            &error);
        EXPECT_EQ(status, gfxFile::Status::TooLarge);
        EXPECT_NE(error.find("10 bytes"), std::string::npos) << error;
        EXPECT_EQ(fileText(settingsPath()), "12345");
    }
}

// The file's owner, group and mode survive a write by another user of the group, where the
// writer may keep them; what it cannot keep (other names of the file as hard links, which a
// rename leaves with the old content) it says, and the write still takes place.
TEST_F(SettingsNeighbours, AWriteKeepsOwnerGroupAndModeAndSaysWhatItCannotKeep) {
    writeSettingsText("[Graphics]\nColorBits=16\n");
    ASSERT_EQ(chmod(settingsPath().c_str(), 0664), 0);
    const uid_t owner = isRoot() ? 4321 : geteuid();
    const gid_t group = isRoot() ? 4322 : getegid();
    ASSERT_EQ(chown(settingsPath().c_str(), owner, group), 0);
    EXPECT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "24", settingsPath().c_str()), TRUE);
    struct stat st;
    ASSERT_EQ(stat(settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(readSetting("ColorBits"), 24);

    const std::string other = tempPath("other-name.ini");
    ASSERT_EQ(link(settingsPath().c_str(), other.c_str()), 0);
    std::string notice;
    const std::string text = "[Graphics]\nColorBits=32\n";
    EXPECT_EQ(gfxFile::replace(settingsPath(), text.data(), text.size(), nullptr, &notice),
              gfxFile::Status::Written);
    EXPECT_NE(notice.find("hard links"), std::string::npos) << notice;
    EXPECT_EQ(readSetting("ColorBits"), 32);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "16", other.c_str()), TRUE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "") << "the other name has one link of its own now";
    ASSERT_EQ(link(other.c_str(), tempPath("third.ini").c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "24", other.c_str()), TRUE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("hard links"), std::string::npos);
}

// A UTF-8 byte order mark in front of the first section: the section is found, a write changes
// it in place instead of adding a second one, and the mark stays.
TEST_F(SettingsNeighbours, AByteOrderMarkHidesNoSection) {
    const std::string mark = "\xEF\xBB\xBF";
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        writeSettingsText(mark + "[Graphics]" + eol + "ColorBits=16" + eol);
        EXPECT_EQ(readSetting("ColorBits"), 16);
        ASSERT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "24", settingsPath().c_str()), TRUE);
        EXPECT_EQ(fileText(settingsPath()), mark + "[Graphics]" + eol + "ColorBits=24" + eol);
        EXPECT_EQ(readSetting("ColorBits"), 24);
    }
    // Only at the very start is it a mark.
    writeSettingsText("\n" + mark + "[Graphics]\nColorBits=16\n");
    EXPECT_EQ(readSetting("ColorBits"), -1);
}

// Only temporaries the writer can prove it made, whose writer is gone, are removed: names a user
// gave, or with a check that does not hold, and the temporaries of living writers stay.
TEST_F(SettingsNeighbours, OnlyTheWritersOwnStaleTemporariesAreRemoved) {
    using gfxFile::detail::temporaryName;
    writeSettingsText("[Graphics]\nColorBits=16\n");
    const unsigned long self = static_cast<unsigned long>(getpid());
    const uint64_t started = gfxFile::detail::processStart(self);
    ASSERT_NE(started, 0u);
    // A process that has ended, so that its id names no process (or, if reused, another start).
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);

    std::string forged = temporaryName("settings.ini", static_cast<unsigned>(ended), 77, 12345);
    forged[forged.size() - 5] = forged[forged.size() - 5] == '0' ? '1' : '0'; // the check broken
    const std::vector<std::string> kept = {
        ".settings.ini.999996.backup.tmp", // a user's own file, named like the old temporaries
        forged, temporaryName("settings.ini", self, started, 1),         // this living writer's
        temporaryName("other.ini", static_cast<unsigned>(ended), 77, 2), // another file's
    };
    const std::vector<std::string> removed = {
        temporaryName("settings.ini", static_cast<unsigned>(ended), 77, 3), // its writer is gone
        temporaryName("settings.ini", self, started + 1000, 4),             // the id is another process's now
    };

    // A writer killed in the middle of its write (by the file-size limit) leaves a real one.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(1 << 16, 'x');
        WritePrivateProfileStringA(kSection, "Big", big.c_str(), settingsPath().c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not stopped midway";
    ASSERT_EQ(entries(tempDir()).size(), 2u) << "no temporary left";

    for (const std::string& name : kept)
        std::ofstream(tempPath(name)) << "mine";
    for (const std::string& name : removed)
        std::ofstream(tempPath(name)) << "stale";

    ASSERT_EQ(WritePrivateProfileStringA(kSection, "ColorBits", "24", settingsPath().c_str()), TRUE);
    std::vector<std::string> expected = kept;
    expected.push_back("settings.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(tempDir()), expected);
    for (const std::string& name : kept)
        EXPECT_EQ(fileText(tempPath(name)), "mine") << name;
}

} // namespace
