// The peer libraries' method lists; each is compiled only when its library was found.
#pragma once

#include "support/contender.h"
#include "support/frameScene.h"

#include <vector>

namespace bench {

std::vector<PeerMethod> pixmanMethods();
std::vector<PeerProcess> pixmanProcesses();
std::vector<PeerMethod> sdl2Methods();
std::unique_ptr<FrameTarget> makeSdl2Frame(int width, int height, int bits);
std::vector<PeerMethod> allegro4Methods();

} // namespace bench
