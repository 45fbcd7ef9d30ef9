// What the file library's operations share: paths, the temporaries and their owners, the bounded
// wait for a lock, and the write of a temporary renamed over its target. Not for use outside
// files/.
#pragma once

#include "files/gfxFile.h"

#include <cstdint>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace gfxFile {
namespace detail {

// Sets error (when given) and answers Failed.
Status fail(std::string* error, const std::string& text);

// The directory part of path ("." for a bare name) and the name within it.
void splitPath(const std::string& path, std::string& directory, std::string& name);

// The name of a temporary of `name` written by process `pid` that started at `start` (a count the
// system keeps per process, 0 where unknown), with six characters of `random` in it.
std::string temporaryName(const std::string& name, unsigned long pid, uint64_t start, uint64_t random);
// True when `entry` is a name temporaryName gives for `name`, its check included; then the
// writer's process id and start.
bool isTemporaryOf(const std::string& entry, const std::string& name, unsigned long& pid, uint64_t& start);

unsigned long currentProcess();
// The start of the process `pid` as temporaryName records it; 0 where the system does not say.
uint64_t processStart(unsigned long pid);
// True when the writer (pid, start) of a temporary is gone: no process has that id, or the one
// that has it started at another moment than the writer did.
bool writerGone(unsigned long pid, uint64_t start);
// Random bits for the temporary's name: different in each call and each process.
uint64_t randomBits();

// Removes the temporaries of `name` in `directory` whose writers are gone (see gfxFile.h).
void removeStale(const std::string& directory, const std::string& name);

// The pause between two tries of a lock: the caller's, or a sleep of 10 ms.
void pauseBetweenTries(const Wait& wait, int failedTry);

#if defined(_WIN32)

Status writeAndRename(const std::string& path, const std::string& directory, const std::string& name,
                      const void* data, size_t size, std::string* error);

#else

std::string systemError(int code);
std::string systemError();
// An open's error, with the reasons a planted object gives named as such.
std::string describeOpenError(int code);
mode_t creationMode();

// Locks the open file exclusively if no other process holds it, without waiting; false with errno
// set otherwise. Only a descriptor open for writing can take it.
bool lockExclusively(int fd);
// The errno of lockExclusively when another process holds the lock.
bool lockIsBusy(int code);

// Reads the whole regular file open at fd (at most maxBytes: TooLarge beyond, data left empty).
Status readWhole(int fd, const std::string& path, size_t maxBytes, std::string& data, std::string* error);

// Writes data to a new temporary and renames it over path. `existing`, the old file's status when
// there is one, gives the owner, group and mode to keep; notice (when given) says what of it could
// not be kept.
Status writeAndRename(const std::string& path, const std::string& directory, const std::string& name,
                      const void* data, size_t size, const struct stat* existing, std::string* error,
                      std::string* notice);

#endif

} // namespace detail
} // namespace gfxFile
