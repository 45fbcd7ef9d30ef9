// The peer libraries' method lists; each is compiled only when its library was found.
#pragma once

#include "support/contender.h"

#include <vector>

namespace bench {

std::vector<PeerMethod> pixmanMethods();
std::vector<PeerProcess> pixmanProcesses();
std::vector<PeerMethod> sdl2Methods();
std::vector<PeerMethod> allegro4Methods();

} // namespace bench
