#include "contender.h"

#include "peers/peers.h"

namespace bench {

const std::vector<PeerMethod>& peerMethods() {
    static const std::vector<PeerMethod> methods = [] {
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

const char* opName(gfxBlendOp op) {
    static const char* const names[] = {"blitAlpha", "blitAlphaLayer", "blitTinted", "blitTintedAlphaLayer"};
    return names[static_cast<int>(op)];
}

} // namespace bench
