// The PNG writer under refused memory: each heap request that writing one picture makes is refused
// in turn, in a process of its own (the heap sweep's shim). Every run ends by itself, either with
// the very file of an unrefused write or with false and a reason, leaving nothing at the path.
#include "gfxTestHost.h"
#include "testFiles.h"

#if defined(GFX_REFUSAL_SHIM)

#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using PngWriteRefusal = gfxTestHost;

// Runs the helper with the extra environment; its exit status, or 128 + the signal that ended it.
int runHelper(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using testsupport::fileText;

unsigned long requestsMade(const std::vector<std::string>& arguments, const std::string& countFile) {
    EXPECT_EQ(runHelper(arguments, {"LD_PRELOAD=" GFX_REFUSAL_SHIM, "GFX_COUNT_ALLOCATIONS=" + countFile}),
              0);
    return std::stoul("0" + fileText(countFile));
}

TEST_F(PngWriteRefusal, EveryRefusedRequestEndsTheWriteCleanly) {
    const std::string reference = tempPath("reference.png"), count = tempPath("count");
    ASSERT_EQ(runHelper({GFX_PNG_WRITE_HELPER, reference}, {}), 0);
    const std::string expected = fileText(reference);
    ASSERT_FALSE(expected.empty());
    const unsigned long before =
        requestsMade({GFX_PNG_WRITE_HELPER, tempPath("unused.png"), "--before"}, count);
    const unsigned long after = requestsMade({GFX_PNG_WRITE_HELPER, tempPath("counted.png")}, count);
    ASSERT_GT(after, before) << "the write asks for memory";
    int refusedWrites = 0;
    for (unsigned long k = before + 1; k <= after; ++k) {
        SCOPED_TRACE("request " + std::to_string(k) + " refused");
        const std::string dir = tempPath("run" + std::to_string(k));
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/shot.png";
        const int status =
            runHelper({GFX_PNG_WRITE_HELPER, path},
                      {"LD_PRELOAD=" GFX_REFUSAL_SHIM, "GFX_REFUSE_ALLOCATION=" + std::to_string(k)});
        ASSERT_TRUE(status == 0 || status == 1) << "the write ended with status " << status;
        if (status == 0) {
            EXPECT_EQ(fileText(path), expected) << "a write that went on wrote another file";
        } else {
            ++refusedWrites;
            EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a refused write left a file behind";
        }
    }
    EXPECT_GT(refusedWrites, 0) << "no refusal reached the writer";
}

} // namespace

#endif
