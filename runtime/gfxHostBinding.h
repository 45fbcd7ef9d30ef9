// The plug-in's binding to the host's engine.dll, in the build in the platform compiler's ABI.
#pragma once

// Binds every host function and variable the plug-in uses, each under the first of its names that
// engine.dll exports: the name a host built from host/ gives it, then the names the readings host/
// chooses between give it (a text as char*, a signed 32-bit value as long, ...). Loads engine.dll
// if the host has not. Null when all are bound; otherwise the name (as host/ gives it) of the
// first that engine.dll exports under none of its names. Bound entries stay bound: a second call
// only retries the missing ones.
const char* gfxBindHost();

// Whether the host's log is bound, so that a failure can be reported through it.
bool gfxHostLogBound();
