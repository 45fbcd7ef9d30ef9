// Running the demo program (and X tools) from tests: child processes with their output in a file.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace demotest {

// A fresh, empty directory under the system's temporary folder; removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Starts argv[0] (looked up in PATH when it has no slash) with stdout and stderr going to logPath
// (stderr to errorPath instead when one is given), and `environment` entries ("NAME=value") added
// to the environment. -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath,
            const std::vector<std::string>& environment = {}, const std::string& errorPath = "");
// Waits for the child: its exit code, 128 + signal when killed, or -1 when it outlives the timeout
// (it is then killed).
int waitFor(pid_t pid, double timeoutSeconds);
// spawn then waitFor.
int run(const std::vector<std::string>& argv, const std::string& logPath, double timeoutSeconds,
        const std::vector<std::string>& environment = {}, const std::string& errorPath = "");

// Waits until the file holds the text (a line a child logs at a point it has reached); false when
// it does not within the timeout, a deadline for a child that never gets there.
bool waitForText(const std::string& path, const std::string& text, double timeoutSeconds);
// Whether an executable of that name is in PATH.
bool inPath(const std::string& program);
// Splits on blanks.
std::vector<std::string> words(const std::string& text);

} // namespace demotest
