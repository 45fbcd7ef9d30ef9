// How the host and the display stand-in read, replace and update files (screenshots, assets,
// settings, probes), and lock them between processes. A file appears whole or not at all and a
// crash never leaves it torn:
//
//   - the new content goes to a temporary file beside the target, created exclusively (a name
//     that exists already, a symbolic link above all, is never opened), named
//     ".<name>.<pid>-<start>.<random>.<tag>.tmp": the writer's process id and the moment that
//     process started, six random characters, and a check over all of it;
//   - it is written whole, given the old file's owner, group and mode, synced, and renamed over
//     the target (the directory is synced too);
//   - on any failure the temporary is removed and the target is left as it was;
//   - temporaries left by writers that died (killed, or the machine stopped) are removed on the
//     next write of the same file. Only names whose check holds, owned by this user, whose writer
//     is gone (no such process, or another process under that id since) are removed: a file a user
//     named in a like fashion, and the temporaries of living writers, never.
//
// The target's own name is replaced, never written through: a symbolic link at the target is
// replaced by the file. Callers that want to write through links resolve them first (linkTarget).
//
// Nothing here waits without limit: a lock another process holds is waited for a bounded number
// of tries (Wait), then the operation gives up with the reason and nothing changed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace gfxFile {

enum class Status {
    Written,   // the target holds the new content
    Unchanged, // update: the edit left the content as it was; nothing was written
    TooLarge,  // the file, or for update the edited content, is larger than allowed; nothing written
    Busy,      // update: another process held the file's lock for every try; nothing written
    Failed,    // nothing written; the error says why
};

// How long a lock that another process holds is waited for: `tries` attempts with `pause` between
// two of them (a sleep of 10 ms when not given, so 10 s by default). pause gets the number of the
// try that failed, from 1.
struct Wait {
    int tries = 1000;
    std::function<void(int failedTry)> pause;
};

// Replaces the file at path with size bytes of data. An existing regular file keeps its permission
// bits, and its owner and group where the process may give them; a new one gets 0666 less the
// umask. When something of the old file could not be kept (its owner or group, or other names it
// had as hard links, which keep the old content), `notice` says what, and the write still counts.
Status replace(const std::string& path, const void* data, size_t size, std::string* error = nullptr,
               std::string* notice = nullptr);

#if !defined(_WIN32)
// Read-modify-write of the file at path with no update lost between processes: writers of the
// same file take turns (a lock on the file itself, which only a process that may write it can
// take), so each one reads the content that the one before it wrote. edit gets the current content
// ("" and existed false when there is no file) and changes it in place; it returns false to refuse
// the change (Failed, its own error text), and a content it leaves as it was is not written
// (Unchanged: nothing is touched, so also where nothing could be written). A file larger than
// maxBytes is neither read nor changed, and an edit whose result would be larger is not written
// (TooLarge): a reader with the same limit takes every file that update writes. A file another
// process keeps locked beyond `wait` is not read (Busy).
Status update(const std::string& path, size_t maxBytes,
              const std::function<bool(std::string& content, bool existed, std::string& error)>& edit,
              std::string* error = nullptr, std::string* notice = nullptr, const Wait& wait = Wait());

// The file that path names once every symbolic link on the way is followed, including a last
// link whose target does not exist yet (which is then the file to create). The path itself when
// it is no link; empty for a loop of links.
std::string linkTarget(const std::string& path);
#endif

// An exclusive lock between processes, for a host whose steps around a file must not interleave
// with another process's (a switch that writes a setting and has the renderer read it back). Named
// by a lock file at path, made when missing and kept afterwards: removing it would let a waiting
// process lock a file that a newcomer no longer sees. A new lock file gets the permission bits of
// the file at `model` (the file it guards, when given and there), and its owner and group where the
// process may, so that exactly those who may write that file may take the lock. Only a regular
// file is taken: a symbolic link, a directory or anything else at path is refused with the reason,
// and so is a lock file this process may not write. Another process's hold is waited for as
// `wait` says, then given up (error() says so).
class Lock {
public:
    explicit Lock(const std::string& path, const std::string& model = std::string(),
                  const Wait& wait = Wait());
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool held() const;
    // Why the lock is not held; empty when it is.
    const std::string& error() const { return _error; }
    // Not held only because there is no lock file and its folder takes no new file (read-only, or
    // not this user's to write): no writer that replaces files by renaming can change a file there
    // either, so a caller may go on without the lock.
    bool folderClosed() const { return _folderClosed; }

private:
#if defined(_WIN32)
    void* _handle;
#else
    int _fd;
#endif
    std::string _error;
    bool _folderClosed = false;
};

// Reads the whole file at path into data, at most maxBytes (TooLarge beyond, data left empty).
// Failed for a missing file, a directory or a read error.
Status read(const std::string& path, size_t maxBytes, std::string& data, std::string* error = nullptr);

} // namespace gfxFile
