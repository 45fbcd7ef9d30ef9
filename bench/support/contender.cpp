/*
 * Decides which peer methods this process offers, from the libraries compiled in and from two
 * environment variables. startPeerProcess() sets those variables and re-executes the program; in
 * the new run currentPeerProcess() recognises them, and peerMethods() then returns that process's
 * own list instead of the ordinary one. The lists are built once, on first use.
 */
#include "contender.h"

#include "peers/peers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace bench {

namespace {
// Set in the environment of a peer process to its name, so that the new run knows what it is.
const char kPeerProcessVariable[] = "GFXDD7_BENCH_PEER_PROCESS";
} // namespace

const std::vector<PeerProcess>& peerProcesses() {
    // Static, so the pointers that currentPeerProcess() hands out into this list stay valid.
    static const std::vector<PeerProcess> processes = [] {
        std::vector<PeerProcess> all;
#ifdef GFXDD7_BENCH_PIXMAN
        for (const PeerProcess& p : pixmanProcesses())
            all.push_back(p);
#endif
        return all;
    }();
    return processes;
}

const PeerProcess* currentPeerProcess() {
    const char* name = std::getenv(kPeerProcessVariable);
    if (!name) return nullptr;
    for (const PeerProcess& p : peerProcesses()) {
        const char* value = std::getenv(p.variable);
        // The name alone is not enough: the library's variable must also hold the expected value,
        // or the run counts as an ordinary one.
        if (std::strcmp(p.name, name) == 0 && value && std::strcmp(value, p.value) == 0) return &p;
    }
    return nullptr;
}

std::string startPeerProcess(const PeerProcess& process, char** argv) {
    if (setenv(process.variable, process.value, 1) != 0 || setenv(kPeerProcessVariable, process.name, 1) != 0)
        return std::string("cannot set the environment: ") + std::strerror(errno);
    // The environment survives execv, so the variables must be set before it. On success nothing
    // after this line runs; argv must end with a null pointer.
    execv("/proc/self/exe", argv);
    return std::string("cannot run itself again: ") + std::strerror(errno);
}

const std::vector<PeerMethod>& peerMethods() {
    static const std::vector<PeerMethod> methods = [] {
        // Checked before the ordinary peers are added, so their rows never appear in a peer
        // process. The choice is fixed at the first call.
        if (const PeerProcess* process = currentPeerProcess()) return process->methods();
        std::vector<PeerMethod> all;
        auto add = [&all](std::vector<PeerMethod> some) { all.insert(all.end(), some.begin(), some.end()); };
#ifdef GFXDD7_BENCH_PIXMAN
        add(pixmanMethods());
#endif
#ifdef GFXDD7_BENCH_SDL2
        add(sdl2Methods());
#endif
#ifdef GFXDD7_BENCH_ALLEGRO4
        add(allegro4Methods());
#endif
        (void)add;
        return all;
    }();
    return methods;
}

const std::vector<std::string>& missingPeers() {
    static const std::vector<std::string> missing = {
#ifndef GFXDD7_BENCH_PIXMAN
        "pixman",
#endif
#ifndef GFXDD7_BENCH_SDL2
        "sdl2",
#endif
#ifndef GFXDD7_BENCH_ALLEGRO4
        "allegro4",
#endif
    };
    return missing;
}

} // namespace bench
