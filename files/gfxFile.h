// The one way the host and the display stand-in write files (screenshots, assets, settings,
// probes). A file appears whole or not at all and a crash never leaves it torn:
//
//   - the new content goes to a temporary file beside the target, created exclusively (a name
//     that exists already, a symbolic link above all, is never opened), named
//     ".<name>.<pid>.<random>.tmp";
//   - it is written whole, synced, and renamed over the target (the directory is synced too);
//   - on any failure the temporary is removed and the target is left as it was;
//   - temporaries left by writers that died (killed, or the machine stopped) are removed on the
//     next write of the same file, those of living writers never.
//
// The target's own name is replaced, never written through: a symbolic link at the target is
// replaced by the file. Callers that want to write through links resolve them first (linkTarget).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace gfxFile {

enum class Status {
    Written,   // the target holds the new content
    Unchanged, // update: the edit left the content as it was; nothing was written
    TooLarge,  // update: the file is larger than allowed; nothing was read or written
    Failed,    // nothing written; the error says why
};

// Replaces the file at path with size bytes of data. An existing regular file keeps its
// permission bits; a new one gets 0666 less the umask.
Status replace(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

#if !defined(_WIN32)
// Read-modify-write of the file at path with no update lost between processes: writers of files
// in the same directory take turns (an exclusive lock on the directory), so each one reads the
// content that the one before it wrote. edit gets the current content ("" and existed false when
// there is no file) and changes it in place; it returns false to refuse the change (Failed, its
// own error text), and a content it leaves as it was is not written (Unchanged). A file larger
// than maxBytes is neither read nor changed (TooLarge).
Status update(const std::string& path, size_t maxBytes,
              const std::function<bool(std::string& content, bool existed, std::string& error)>& edit,
              std::string* error = nullptr);

// The file that path names once every symbolic link on the way is followed, including a last
// link whose target does not exist yet (which is then the file to create). The path itself when
// it is no link; empty for a loop of links.
std::string linkTarget(const std::string& path);
#endif

// An exclusive lock between processes, for a host whose steps around a file must not interleave
// with another process's (a switch that writes a setting and has the renderer read it back). Named
// by a lock file at path, made when missing and kept afterwards: removing it would let a waiting
// process lock a file that a newcomer no longer sees. Waits while another process holds it; held
// stays false (and nothing waits) when the lock file cannot be made.
class Lock {
public:
    explicit Lock(const std::string& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool held() const;

private:
#if defined(_WIN32)
    void* _handle;
#else
    int _fd;
#endif
};

// Reads the whole file at path into data, at most maxBytes (TooLarge beyond, data left empty).
// Failed for a missing file, a directory or a read error.
Status read(const std::string& path, size_t maxBytes, std::string& data, std::string* error = nullptr);

} // namespace gfxFile
