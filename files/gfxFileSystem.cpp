#include "files/gfxFileSystem.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>
#endif

namespace gfxFile {
namespace detail {
namespace {

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// FNV-1a over the text: the check that makes a temporary's name one this library gave. Not a
// secret: it keeps a name a user chose, or another program's, from passing for a temporary.
uint32_t checkOf(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

bool allDigits(const std::string& text, size_t begin, size_t end) {
    if (begin >= end || end - begin > 20) return false;
    for (size_t i = begin; i < end; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

uint64_t parseDecimal(const std::string& text, size_t begin, size_t end) {
    uint64_t value = 0;
    for (size_t i = begin; i < end; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    return value;
}

uint64_t splitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

Status fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return Status::Failed;
}

void splitPath(const std::string& path, std::string& directory, std::string& name) {
    size_t slash = path.size();
    while (slash > 0 && !isSeparator(path[slash - 1]))
        --slash;
    name = path.substr(slash);
    if (slash == 0)
        directory = ".";
    else if (slash == 1)
        directory = path.substr(0, 1);
    else
        directory = path.substr(0, slash - 1);
}

// ".<name>.<pid>-<start>.<six of [0-9a-z]>.<check>.tmp", the check over everything before it.
std::string temporaryName(const std::string& name, unsigned long pid, uint64_t start, uint64_t random) {
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string body = std::to_string(pid) + "-" + std::to_string(start) + ".";
    for (int i = 0; i < 6; ++i, random /= 36)
        body += kAlphabet[random % 36];
    return "." + name + "." + body + "." + hex8(checkOf(name + "/" + body)) + ".tmp";
}

bool isTemporaryOf(const std::string& entry, const std::string& name, unsigned long& pid, uint64_t& start) {
    const std::string prefix = "." + name + ".";
    const size_t tail = 1 + 6 + 1 + 8 + 4; // ".XXXXXX.<check>.tmp"
    if (entry.size() < prefix.size() + 3 + tail || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
        return false;
    const size_t bodyEnd = entry.size() - 4 - 9; // the body ends before ".<check>"
    if (entry[bodyEnd] != '.' || entry[bodyEnd - 7] != '.') return false;
    const std::string body = entry.substr(prefix.size(), bodyEnd - prefix.size());
    if (entry.compare(bodyEnd + 1, 8, hex8(checkOf(name + "/" + body))) != 0) return false;
    const size_t dash = body.find('-');
    const size_t idEnd = body.size() - 7;
    if (dash == std::string::npos || !allDigits(body, 0, dash) || !allDigits(body, dash + 1, idEnd))
        return false;
    const uint64_t id = parseDecimal(body, 0, dash);
    if (id == 0 || id > 0xFFFFFFFFull) return false;
    pid = static_cast<unsigned long>(id);
    start = parseDecimal(body, dash + 1, idEnd);
    return true;
}

uint64_t randomBits() {
    static uint64_t counter = 0;
    const uint64_t now =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    int local = 0;
    return splitMix(now ^ splitMix(++counter) ^ (static_cast<uint64_t>(currentProcess()) << 32) ^
                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&local)));
}

bool writerGone(unsigned long pid, uint64_t start) {
#if defined(_WIN32)
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    if (ended) return true;
#else
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
#endif
    // The id is in use: by the writer, or by a process that got the id after the writer ended.
    const uint64_t now = processStart(pid);
    return start != 0 && now != 0 && now != start;
}

void pauseBetweenTries(const Wait& wait, int failedTry) {
    if (wait.pause) {
        wait.pause(failedTry);
        return;
    }
#if defined(_WIN32)
    Sleep(10);
#else
    const timespec tenMilliseconds = {0, 10 * 1000 * 1000};
    nanosleep(&tenMilliseconds, nullptr);
#endif
}

#if defined(_WIN32)

unsigned long currentProcess() {
    return GetCurrentProcessId();
}

uint64_t processStart(unsigned long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return 0;
    FILETIME created, exited, kernel, user;
    uint64_t start = 0;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user))
        start = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    CloseHandle(process);
    return start;
}

void removeStale(const std::string& directory, const std::string& name) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "\\." + name + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        unsigned long pid = 0;
        uint64_t start = 0;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            isTemporaryOf(found.cFileName, name, pid, start) && writerGone(pid, start))
            DeleteFileA((directory + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

namespace {
std::string windowsError() {
    return "error " + std::to_string(GetLastError());
}
} // namespace

Status writeAndRename(const std::string& path, const std::string& directory, const std::string& name,
                      const void* data, size_t size, std::string* error) {
    const unsigned long pid = currentProcess();
    const uint64_t start = processStart(pid);
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = directory + "\\" + temporaryName(name, pid, start, randomBits());
        // CREATE_NEW fails on any existing name, a link included.
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, "cannot create a temporary file beside " + path + ": " + windowsError());
    bool ok = true;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; ok && done < size;) {
        const DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
        DWORD written = 0;
        ok = WriteFile(file, bytes + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    std::string reason = ok ? std::string() : windowsError();
    ok = ok && FlushFileBuffers(file);
    if (!ok && reason.empty()) reason = windowsError();
    if (!CloseHandle(file) && ok) ok = false, reason = windowsError();
    if (ok &&
        !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false, reason = "cannot rename onto " + path + ": " + windowsError();
    if (!ok) {
        DeleteFileA(temporary.c_str());
        return fail(error, "cannot write " + path + ": " + reason);
    }
    return Status::Written;
}

#else

unsigned long currentProcess() {
    return static_cast<unsigned long>(getpid());
}

// The 22nd field of /proc/<pid>/stat: the process's start in clock ticks after boot.
uint64_t processStart(unsigned long pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return 0;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    // The command name, in parentheses, may hold anything: the fields start after its last ')'.
    const char* p = std::strrchr(text, ')');
    if (!p) return 0;
    ++p;
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    return std::strtoull(p, nullptr, 10);
}

void removeStale(const std::string& directory, const std::string& name) {
    DIR* folder = opendir(directory.c_str());
    if (!folder) return;
    const uid_t self = geteuid();
    while (const dirent* entry = readdir(folder)) {
        unsigned long pid = 0;
        uint64_t start = 0;
        struct stat st;
        if (isTemporaryOf(entry->d_name, name, pid, start) &&
            fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == self && writerGone(pid, start))
            unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

std::string systemError(int code) {
    return std::strerror(code);
}

std::string systemError() {
    return systemError(errno);
}

std::string describeOpenError(int code) {
    if (code == ELOOP) return "it is a symbolic link";
    if (code == EISDIR) return "it is a directory";
    return systemError(code);
}

mode_t creationMode() {
    // umask can only be read by setting it; this runs on one thread at a time (the host's).
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool lockExclusively(int fd) {
#if defined(F_OFD_SETLK)
    // A lock of the open file itself (not of the process, as F_SETLK's is): two opens in one
    // process exclude each other like two processes, and closing another descriptor of the same
    // file does not let it go. A write lock needs a descriptor open for writing.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        if (errno == EINTR) continue;
        // A file system without such locks (some network ones): the lock of the whole file that
        // any file system has, without the need to write.
        if (errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP) return false;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    return true;
#else
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
#endif
}

bool lockIsBusy(int code) {
    return code == EAGAIN || code == EACCES || code == EWOULDBLOCK;
}

Status readWhole(int fd, const std::string& path, size_t maxBytes, std::string& data, std::string* error) {
    data.clear();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, path + " is not a regular file");
    // The size it has now decides at once, and is room enough unless the file grows meanwhile.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return Status::TooLarge;
    }
    data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            data.clear();
            return fail(error, "cannot read " + path + ": " + systemError());
        }
        if (n == 0) return Status::Written;
        if (data.size() + static_cast<size_t>(n) > maxBytes) {
            data.clear();
            if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
            return Status::TooLarge;
        }
        data.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

namespace {

// Gives the temporary open at fd the old file's owner and group where the process may (its own
// group at least, when it belongs to the file's); what could not be kept, described.
std::string keepOwnership(int fd, const struct stat& existing) {
    struct stat mine;
    if (fstat(fd, &mine) != 0) return "its owner and group";
    if (mine.st_uid != existing.st_uid || mine.st_gid != existing.st_gid) {
        // Giving the file away takes privilege; its group only needs membership. What came of it
        // is read back below.
        const bool changed =
            fchown(fd, existing.st_uid, existing.st_gid) == 0 || fchown(fd, uid_t(-1), existing.st_gid) == 0;
        if (fstat(fd, &mine) != 0) return changed ? "its owner" : "its owner and group";
    }
    std::string lost;
    if (mine.st_uid != existing.st_uid)
        lost = "its owner (user " + std::to_string(existing.st_uid) + "; it now belongs to user " +
               std::to_string(mine.st_uid) + ")";
    if (mine.st_gid != existing.st_gid)
        lost += (lost.empty() ? "" : ", ") + std::string("its group (") + std::to_string(existing.st_gid) +
                "; now " + std::to_string(mine.st_gid) + ")";
    if (existing.st_nlink > 1)
        lost += (lost.empty() ? "" : ", ") + std::string("its ") + std::to_string(existing.st_nlink - 1) +
                " other name(s) as hard links, which keep the old content";
    return lost;
}

} // namespace

Status writeAndRename(const std::string& path, const std::string& directory, const std::string& name,
                      const void* data, size_t size, const struct stat* existing, std::string* error,
                      std::string* notice) {
    const unsigned long pid = currentProcess();
    const uint64_t start = processStart(pid);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = directory + "/" + temporaryName(name, pid, start, randomBits());
        // O_EXCL with O_NOFOLLOW: a name that exists (a planted link too) is never opened.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(error, "cannot create a temporary file beside " + path + ": " + systemError());
    int problem = 0;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; !problem && done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            problem = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    const std::string lost = !problem && existing ? keepOwnership(fd, *existing) : std::string();
    // After the owner: a change of owner clears the set-id bits.
    const mode_t mode = existing ? existing->st_mode & 07777 : creationMode();
    if (!problem && fchmod(fd, mode) != 0) problem = errno;
    if (!problem && fsync(fd) != 0) problem = errno;
    if (close(fd) != 0 && !problem) problem = errno;
    if (!problem && rename(temporary.c_str(), path.c_str()) != 0) problem = errno;
    if (problem) {
        // Gone before anything else can fail, a text built for the error included.
        unlink(temporary.c_str());
        return fail(error, "cannot write " + path + ": " + systemError(problem));
    }
    // The rename itself reaches the disk with the directory.
    const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    if (notice && !lost.empty()) *notice = path + " was written, but could not keep " + lost;
    return Status::Written;
}

#endif

} // namespace detail
} // namespace gfxFile
