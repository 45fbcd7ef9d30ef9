#include "files/gfxFile.h"

#include "files/gfxFileSystem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gfxFile {
namespace {

using namespace detail;

#if !defined(_WIN32)

// The file at path opened for writing and locked by this process, so that the whole
// read-modify-write of update runs while no other writer of the file runs. A file that is missing
// is made (empty) to be locked, and removed again when nothing comes to be written to it.
class LockedFile {
public:
    enum class Outcome {
        Held,     // fd is the file at path, locked
        ReadOnly, // the file cannot be opened for writing (or made): only reading is possible
        Busy,     // another process held it for every try
        Failed,   // error says why
    };

    LockedFile(const std::string& path, const Wait& wait, std::string& error) : _path(path) {
        _outcome = take(wait, error);
    }
    ~LockedFile() {
        if (_fd < 0) return;
        if (_created) forgetCreated();
        close(_fd);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    Outcome outcome() const { return _outcome; }
    int fd() const { return _fd; }
    bool existed() const { return !_created; }
    const struct stat& status() const { return _status; }
    // The file made to be locked now holds what was written: it stays.
    void keep() { _created = false; }

private:
    Outcome take(const Wait& wait, std::string& error) {
        const int tries = wait.tries > 0 ? wait.tries : 1;
        for (int attempt = 1;; ++attempt) {
            // Non-blocking, so that a FIFO put at the path is never waited on; it is refused below.
            _fd = open(_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            _created = false;
            if (_fd < 0 && errno == ENOENT) {
                _fd = open(_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode());
                _created = _fd >= 0;
                if (_fd < 0 && errno == EEXIST && attempt < tries) continue; // made by another meanwhile
            }
            if (_fd < 0) {
                const int code = errno;
                error = "cannot open " + _path + " to write it: " + describeOpenError(code);
                return code == EACCES || code == EPERM || code == EROFS ? Outcome::ReadOnly : Outcome::Failed;
            }
            if (fstat(_fd, &_status) != 0 || !S_ISREG(_status.st_mode)) {
                release();
                error = _path + " is not a regular file";
                return Outcome::Failed;
            }
            if (lockExclusively(_fd)) {
                // A writer that renamed its new file over the one locked here has left this one
                // nameless: the file now at the path is the one to lock.
                struct stat now;
                if (lstat(_path.c_str(), &now) == 0 && now.st_dev == _status.st_dev &&
                    now.st_ino == _status.st_ino)
                    return Outcome::Held;
            } else if (!lockIsBusy(errno)) {
                const int code = errno;
                release();
                error = "cannot lock " + _path + ": " + systemError(code);
                return Outcome::Failed;
            }
            release();
            if (attempt >= tries) {
                error = "another program kept " + _path + " locked: gave up after " + std::to_string(tries) +
                        " tries, nothing written";
                return Outcome::Busy;
            }
            pauseBetweenTries(wait, attempt);
        }
    }

    // Removes the empty file made for locking, if it is still the file at the path.
    void forgetCreated() {
        struct stat now;
        if (lstat(_path.c_str(), &now) == 0 && now.st_dev == _status.st_dev && now.st_ino == _status.st_ino)
            unlink(_path.c_str());
    }

    void release() {
        if (_created) forgetCreated();
        close(_fd);
        _fd = -1;
        _created = false;
    }

    std::string _path;
    int _fd = -1;
    bool _created = false;
    struct stat _status = {};
    Outcome _outcome = Outcome::Failed;
};

#endif

} // namespace

Status read(const std::string& path, size_t maxBytes, std::string& data, std::string* error) {
    data.clear();
#if defined(_WIN32)
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(error, "cannot open " + path + ": " + std::strerror(errno));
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
#else
    // Non-blocking: opening a FIFO or a device to read could wait for ever. Anything but a regular
    // file is refused once open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(error, "cannot open " + path + ": " + systemError());
    const Status status = readWhole(fd, path, maxBytes, data, error);
    close(fd);
    return status;
#endif
}

Status replace(const std::string& path, const void* data, size_t size, std::string* error,
               std::string* notice) {
    if (notice) notice->clear();
    if (path.empty()) return fail(error, "no path");
    std::string directory, name;
    splitPath(path, directory, name);
    if (name.empty()) return fail(error, "no file name in " + path);
    removeStale(directory, name);
#if defined(_WIN32)
    return writeAndRename(path, directory, name, data, size, error);
#else
    struct stat existing;
    const bool regular = lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    return writeAndRename(path, directory, name, data, size, regular ? &existing : nullptr, error, notice);
#endif
}

#if !defined(_WIN32)

Status update(const std::string& path, size_t maxBytes,
              const std::function<bool(std::string& content, bool existed, std::string& error)>& edit,
              std::string* error, std::string* notice, const Wait& wait) {
    if (notice) notice->clear();
    if (path.empty()) return fail(error, "no path");
    std::string directory, name;
    splitPath(path, directory, name);
    if (name.empty()) return fail(error, "no file name in " + path);

    std::string lockError;
    LockedFile file(path, wait, lockError);
    std::string content;
    bool existed = true;
    switch (file.outcome()) {
    case LockedFile::Outcome::Held: {
        // Also when the edit turns out to change nothing: every write of the file tidies up.
        removeStale(directory, name);
        existed = file.existed();
        const Status status = readWhole(file.fd(), path, maxBytes, content, error);
        if (status != Status::Written) return status;
        break;
    }
    case LockedFile::Outcome::ReadOnly: {
        // Nothing can be written; an edit that changes nothing still succeeds.
        const Status status = read(path, maxBytes, content, error);
        if (status == Status::TooLarge) return status;
        if (status != Status::Written) {
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return fail(error, lockError);
            existed = false;
        }
        break;
    }
    case LockedFile::Outcome::Busy:
        if (error) *error = lockError;
        return Status::Busy;
    case LockedFile::Outcome::Failed:
        return fail(error, lockError);
    }

    std::string edited = content;
    std::string refusal;
    if (!edit(edited, existed, refusal)) return fail(error, refusal);
    if (edited == content) return Status::Unchanged;
    if (file.outcome() != LockedFile::Outcome::Held) return fail(error, lockError);
    if (edited.size() > maxBytes) {
        if (error)
            *error = "cannot write " + path + ": it would be " + std::to_string(edited.size()) +
                     " bytes, more than the " + std::to_string(maxBytes) + " it may hold; left as it was";
        return Status::TooLarge;
    }
    content.clear();
    content.shrink_to_fit();
    const Status status = writeAndRename(path, directory, name, edited.data(), edited.size(),
                                         file.existed() ? &file.status() : nullptr, error, notice);
    if (status == Status::Written) file.keep();
    return status;
}

#endif

} // namespace gfxFile
