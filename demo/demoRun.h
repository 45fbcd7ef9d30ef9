// The demo's whole run: host set-up, the scripted phases, shutdown and the leak check.
#pragma once

#include "demoOptions.h"

namespace demo {

// Runs the script the options describe; returns an ExitCode.
int runDemo(const Options& options);

} // namespace demo
