/*
 * Launches child processes for the tests and follows them through their exit status and log files.
 * spawn forks and redirects the child's output, waitFor polls until that child ends or its
 * deadline passes, and run chains the two, so a failed spawn's -1 passes straight through. waitFor
 * also reaps the child, so a pid is good for one call. waitForText polls a log against the same
 * kind of deadline while its child may still be writing.
 */
#include "demoProcess.h"
#include "testFiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace demotest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gfxdemo-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the real name. On failure _path
    // stays empty, which callers can test and the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr) _path = pattern;
}

TempDir::~TempDir() {
    if (_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath,
            const std::vector<std::string>& environment, const std::string& errorPath) {
    if (argv.empty()) return -1;
    // Built before the fork because push_back may allocate. The pointers refer to argv's own
    // strings.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe work until exec.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    // Opened after the log so that it replaces descriptor 2 alone; if the open fails, stderr stays
    // on the log.
    if (!errorPath.empty()) {
        const int errors = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors >= 0) {
            dup2(errors, 2);
            close(errors);
        }
    }
    // putenv keeps the pointer itself, and the strings live until exec. With glibc an entry
    // without '=' removes the variable.
    for (const std::string& e : environment)
        putenv(const_cast<char*>(e.c_str()));
    execvp(args[0], args.data());
    // Reached when exec fails: the caller sees exit code 127 from waitFor, not -1 from spawn.
    _exit(127);
}

int waitFor(pid_t pid, double timeoutSeconds) {
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child ended by SIGKILL (9) gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie is left.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int run(const std::vector<std::string>& argv, const std::string& logPath, double timeoutSeconds,
        const std::vector<std::string>& environment, const std::string& errorPath) {
    return waitFor(spawn(argv, logPath, environment, errorPath), timeoutSeconds);
}

bool waitForText(const std::string& path, const std::string& text, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        // Empty text is found at once, even in an empty file.
        if (testsupport::fileText(path).find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool inPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    std::string w;
    while (in >> w)
        result.push_back(w);
    return result;
}

} // namespace demotest
