// Replays a fuzz target's inputs without the fuzzer: its generated seeds, then every file of the
// folders given, each input once. Built without sanitizers, so that valgrind's memcheck can watch
// it (what memcheck sees, a byte the code never wrote, the sanitizers cannot).
//   replay [FOLDER...]        exits 0 when every input kept the target's invariants
#include "testFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    // The seeds are written by the target's own start-up, which ends its process when asked for
    // them: in a child.
    char seeds[] = "/tmp/gfxreplay-XXXXXX";
    if (!mkdtemp(seeds)) return 2;
    const pid_t child = fork();
    if (child == 0) {
        setenv("GFX_FUZZ_SEEDS", seeds, 1);
        LLVMFuzzerInitialize(&argc, &argv);
        _exit(3); // the target wrote no seeds
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "replay: the target's seeds could not be written\n");
        return 2;
    }
    unsetenv("GFX_FUZZ_SEEDS");
    LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    std::vector<std::string> folders = {seeds};
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') folders.push_back(argv[i]);
    for (const std::string& folder : folders)
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    size_t replayed = 0;
    for (const auto& path : inputs) {
        const std::string bytes = testsupport::fileText(path.string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    std::filesystem::remove_all(seeds);
    std::printf("replay: %zu inputs, every invariant kept\n", replayed);
    return replayed > 0 ? 0 : 1;
}
