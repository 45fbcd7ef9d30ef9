#include "files/gfxFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gfxFile {
namespace {

Status fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return Status::Failed;
}

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The directory part of path ("." for a bare name) and the name within it.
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

// A temporary of `name` is ".<name>.<pid>.<six characters>.tmp"; the writer's pid when `entry`
// is one, 0 otherwise.
unsigned long temporaryOwner(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const size_t tail = 6 + 4; // ".XXXXXX" less its dot, then ".tmp"
    if (entry.size() < prefix.size() + 2 + tail || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0 || entry[entry.size() - tail - 1] != '.')
        return 0;
    unsigned long pid = 0;
    for (size_t i = prefix.size(); i < entry.size() - tail - 1; ++i) {
        if (entry[i] < '0' || entry[i] > '9' || pid > 0xFFFFFFFFul / 10) return 0;
        pid = pid * 10 + unsigned(entry[i] - '0');
    }
    return pid;
}

#if defined(_WIN32)

unsigned long currentProcess() {
    return GetCurrentProcessId();
}

bool processAlive(unsigned long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

void removeStale(const std::string& directory, const std::string& name) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "\\." + name + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const unsigned long pid = temporaryOwner(found.cFileName, name);
        if (pid != 0 && pid != currentProcess() && !processAlive(pid))
            DeleteFileA((directory + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string systemError() {
    return "error " + std::to_string(GetLastError());
}

Status writeAndRename(const std::string& path, const std::string& directory, const std::string& name,
                      const void* data, size_t size, std::string* error) {
    static unsigned counter = 0;
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x",
                      unsigned(GetTickCount() * 2654435761u + (++counter) * 40503u) & 0xFFFFFFu);
        temporary = directory + "\\." + name + "." + std::to_string(currentProcess()) + "." + suffix + ".tmp";
        // CREATE_NEW fails on any existing name, a link included.
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, "cannot create a temporary file beside " + path + ": " + systemError());
    bool ok = true;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; ok && done < size;) {
        const DWORD chunk = DWORD(size - done > 0x40000000u ? 0x40000000u : size - done);
        DWORD written = 0;
        ok = WriteFile(file, bytes + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    std::string reason = ok ? std::string() : systemError();
    ok = ok && FlushFileBuffers(file);
    if (!ok && reason.empty()) reason = systemError();
    if (!CloseHandle(file) && ok) ok = false, reason = systemError();
    if (ok &&
        !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false, reason = "cannot rename onto " + path + ": " + systemError();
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

bool processAlive(unsigned long pid) {
    return kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

void removeStale(const std::string& directory, const std::string& name) {
    DIR* folder = opendir(directory.c_str());
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
        const unsigned long pid = temporaryOwner(entry->d_name, name);
        if (pid != 0 && pid != currentProcess() && !processAlive(pid))
            unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

std::string systemError(int code = errno) {
    return std::strerror(code);
}

mode_t creationMode() {
    // umask can only be read by setting it; this runs on one thread at a time (the host's).
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

Status writeAndRename(const std::string& path, const std::string& directory, const std::string& name,
                      const void* data, size_t size, std::string* error) {
    std::string pattern = directory + "/." + name + "." + std::to_string(currentProcess()) + ".XXXXXX.tmp";
    // mkstemps creates with O_EXCL: a name that exists (a planted link too) is never opened.
    const int fd = mkstemps(&pattern[0], 4);
    if (fd < 0) return fail(error, "cannot create a temporary file beside " + path + ": " + systemError());
    struct stat existing;
    const mode_t mode = lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? existing.st_mode & 07777
                            : creationMode();
    int problem = 0;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; !problem && done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            problem = n < 0 ? errno : ENOSPC;
        else
            done += size_t(n);
    }
    if (!problem && fchmod(fd, mode) != 0) problem = errno;
    if (!problem && fsync(fd) != 0) problem = errno;
    if (close(fd) != 0 && !problem) problem = errno;
    if (!problem && rename(pattern.c_str(), path.c_str()) != 0) problem = errno;
    if (problem) {
        // Gone before anything else can fail, a text built for the error included.
        unlink(pattern.c_str());
        return fail(error, "cannot write " + path + ": " + systemError(problem));
    }
    // The rename itself reaches the disk with the directory.
    const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return Status::Written;
}

// Holds an exclusive lock on a directory while alive; locks nothing when the directory cannot
// be opened (a write there then fails on its own).
class DirectoryLock {
public:
    explicit DirectoryLock(const std::string& directory)
        : _fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (_fd < 0) return;
        while (flock(_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~DirectoryLock() {
        if (_fd >= 0) close(_fd);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int _fd;
};

#endif

} // namespace

Status read(const std::string& path, size_t maxBytes, std::string& data, std::string* error) {
    data.clear();
#if !defined(_WIN32)
    // Looked at before opening: opening a FIFO or a device to read could wait for ever.
    struct stat before;
    if (stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        return fail(error, path + " is not a regular file");
#endif
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(error, "cannot open " + path + ": " + std::strerror(errno));
#if !defined(_WIN32)
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return fail(error, path + " is not a regular file");
    }
    // The size it has now decides at once, and is room enough unless the file grows meanwhile.
    if (uint64_t(st.st_size) > maxBytes) {
        std::fclose(file);
        if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return Status::TooLarge;
    }
    data.reserve(size_t(st.st_size));
#endif
    Status status = Status::Written;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (data.size() + n > maxBytes) {
            status = Status::TooLarge;
            break;
        }
        data.append(buffer, n);
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (status == Status::TooLarge) {
        data.clear();
        if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return status;
    }
    if (readError) {
        data.clear();
        return fail(error, "cannot read " + path);
    }
    return Status::Written;
}

Status replace(const std::string& path, const void* data, size_t size, std::string* error) {
    if (path.empty()) return fail(error, "no path");
    std::string directory, name;
    splitPath(path, directory, name);
    if (name.empty()) return fail(error, "no file name in " + path);
    removeStale(directory, name);
    return writeAndRename(path, directory, name, data, size, error);
}

#if defined(_WIN32)

Lock::Lock(const std::string& path)
    : _handle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr)) {
    if (_handle == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole = {};
    if (!LockFileEx(_handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        CloseHandle(_handle);
        _handle = INVALID_HANDLE_VALUE;
    }
}

Lock::~Lock() {
    // Closing the handle releases the lock.
    if (_handle != INVALID_HANDLE_VALUE) CloseHandle(_handle);
}

bool Lock::held() const {
    return _handle != INVALID_HANDLE_VALUE;
}

#else

Lock::Lock(const std::string& path)
    : _fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    if (_fd < 0) return;
    while (flock(_fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        close(_fd);
        _fd = -1;
        return;
    }
}

Lock::~Lock() {
    if (_fd >= 0) close(_fd);
}

bool Lock::held() const {
    return _fd >= 0;
}

std::string linkTarget(const std::string& path) {
    std::string current = path;
    // As many links as the system itself follows before it calls it a loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(current.c_str(), &target[0], target.size());
        if (n < 0 || size_t(n) >= target.size()) return current;
        target.resize(size_t(n));
        if (target.empty() || target[0] != '/') {
            std::string directory, name;
            splitPath(current, directory, name);
            target = directory + "/" + target;
        }
        current = target;
    }
    return std::string();
}

Status update(const std::string& path, size_t maxBytes,
              const std::function<bool(std::string& content, bool existed, std::string& error)>& edit,
              std::string* error) {
    if (path.empty()) return fail(error, "no path");
    std::string directory, name;
    splitPath(path, directory, name);
    if (name.empty()) return fail(error, "no file name in " + path);
    const DirectoryLock lock(directory);
    // Also when the edit turns out to change nothing: every write of the file tidies up.
    removeStale(directory, name);

    std::string content;
    bool existed = true;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return fail(error, "cannot look at " + path + ": " + systemError());
        existed = false;
    } else {
        const Status status = read(path, maxBytes, content, error);
        if (status != Status::Written) return status;
    }
    std::string edited = content;
    std::string refusal;
    if (!edit(edited, existed, refusal)) return fail(error, refusal);
    if (edited == content) return Status::Unchanged;
    content.clear();
    content.shrink_to_fit();
    return writeAndRename(path, directory, name, edited.data(), edited.size(), error);
}

#endif

} // namespace gfxFile
