// The lock between processes, and where symbolic links lead.
#include "files/gfxFile.h"

#include "files/gfxFileSystem.h"

#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gfxFile {

using namespace detail;

#if defined(_WIN32)

// Early returns leave _handle at INVALID_HANDLE_VALUE, so held() stays false and the destructor
// has nothing to close; _handle is set only once the lock is won. The model is ignored here: no
// permissions are copied.
Lock::Lock(const std::string& path, const std::string&, const Wait& wait) : _handle(INVALID_HANDLE_VALUE) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        _error = "the lock file " + path + " is a directory or a link: not taken";
        return;
    }
    // Remembered because a denied open says something about the folder only when there was no file
    // to be denied.
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // Sharing for reading and writing lets competing processes open the file too, so that the lock
    // below decides between them, not the open. A link put at the path since the check above is
    // not followed.
    HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        _folderClosed = !existed && code == ERROR_ACCESS_DENIED;
        _error = "cannot open the lock file " + path + ": error " + std::to_string(code);
        return;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        _error = "the lock file " + path + " is not a file: not taken";
        return;
    }
    // Zero or negative tries still make one attempt.
    const int tries = wait.tries > 0 ? wait.tries : 1;
    for (int attempt = 1;; ++attempt) {
        // The zeroed offset and the length of 1 lock just the first byte, which works on an empty
        // file as well.
        OVERLAPPED whole = {};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
            _handle = handle;
            return;
        }
        const DWORD code = GetLastError();
        // Only a lock held elsewhere is worth another try; other errors end the loop at once.
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            CloseHandle(handle);
            _error = "cannot lock " + path + ": error " + std::to_string(code);
            return;
        }
        if (attempt >= tries) {
            CloseHandle(handle);
            _error = "another program holds the lock " + path + ": gave up after " + std::to_string(tries) +
                     " tries";
            return;
        }
        pauseBetweenTries(wait, attempt);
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

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    return "not a regular file";
}

} // namespace

// Each try starts again from lstat with a fresh descriptor, so a lock file removed or made by
// another process between tries is noticed. _fd is set only when the lock is won.
Lock::Lock(const std::string& path, const std::string& model, const Wait& wait) : _fd(-1) {
    const int tries = wait.tries > 0 ? wait.tries : 1;
    for (int attempt = 1;; ++attempt) {
        struct stat st;
        int fd = -1;
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                _error = "the lock file " + path + " is " + kindOf(st.st_mode) + ": not taken";
                return;
            }
            // The path may have changed since lstat: O_NOFOLLOW refuses a link, and O_NONBLOCK
            // keeps a FIFO from stalling the open.
            fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            // Goes round without a pause, but uses up a try; on the last one the error below is
            // reported.
            if (fd < 0 && errno == ENOENT && attempt < tries) continue; // removed meanwhile
            if (fd < 0) {
                _error = "cannot open the lock file " + path + ": " + describeOpenError(errno);
                return;
            }
        } else if (errno == ENOENT) {
            // Those who may write the guarded file, and only they, may take the lock.
            struct stat guarded;
            const bool hasModel =
                !model.empty() && stat(model.c_str(), &guarded) == 0 && S_ISREG(guarded.st_mode);
            // Execute and set-id bits are dropped: a guarded file of mode 0755 gives a lock file
            // of 0644.
            const mode_t mode = hasModel ? guarded.st_mode & 0666 : creationMode();
            fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST && attempt < tries) continue; // made by another meanwhile
            if (fd < 0) {
                // Saved first, since building the message may change errno.
                const int code = errno;
                _folderClosed = code == EACCES || code == EPERM || code == EROFS;
                _error = "cannot make the lock file " + path + ": " + describeOpenError(code);
                return;
            }
            if (hasModel) {
                // As far as the process may: the group needs membership, the owner privilege.
                const bool given = fchown(fd, guarded.st_uid, guarded.st_gid) == 0 ||
                                   fchown(fd, uid_t(-1), guarded.st_gid) == 0;
                (void)given;
            }
            // The umask may have taken bits the guarded file has.
            const bool widened = fchmod(fd, mode) == 0;
            (void)widened;
        } else {
            _error = "cannot look at the lock file " + path + ": " + systemError();
            return;
        }
        // Checks what was really opened, as lstat only saw what was at the path before.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            _error = "the lock file " + path + " is not a regular file: not taken";
            return;
        }
        if (lockExclusively(fd)) {
            _fd = fd;
            return;
        }
        // Taken before close, which may overwrite it.
        const int code = errno;
        close(fd);
        if (!lockIsBusy(code)) {
            _error = "cannot lock " + path + ": " + systemError(code);
            return;
        }
        // With 3 tries, it pauses after the first and second failure and gives up after the third.
        if (attempt >= tries) {
            _error = "another program holds the lock " + path + ": gave up after " + std::to_string(tries) +
                     " tries";
            return;
        }
        pauseBetweenTries(wait, attempt);
    }
}

Lock::~Lock() {
    // Closing the descriptor lets the lock go; the file itself stays.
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
        // A missing file ends the walk too, so a dangling link yields the name it points to.
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // The spare byte reveals truncation: a 5-byte target gets 6 bytes, and a result filling
        // all 6 means the link changed meanwhile. A reported size of 0 falls back to PATH_MAX.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(current.c_str(), &target[0], target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) return current;
        target.resize(static_cast<size_t>(n));
        // A relative target counts from the link's own folder: /a/b/link pointing to ../c becomes
        // /a/b/../c.
        if (target.empty() || target[0] != '/') {
            std::string directory, name;
            splitPath(current, directory, name);
            target = directory + "/" + target;
        }
        current = target;
    }
    return std::string();
}

#endif

} // namespace gfxFile
