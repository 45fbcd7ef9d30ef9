// A consumer's own source: the package's headers are reached only as <gfxdd7/...>, so that none of
// their names can shadow a game's own (a game that tests for windows.h, or has an Image.h). With
// GFXDD7_WANTS_SOFTDD the consumer asked for the stand-in, and its platform headers must be there.
#if __has_include(<Image.h>) || __has_include(<Platform.h>) || __has_include(<gfxRenderer.h>) ||     \
    __has_include(<gfxExport.h>) || __has_include(<host/gfxRenderer.h>) ||                          \
    __has_include(<engine/gfxHost.h>) || __has_include(<gfxHost.h>)
#error "the package puts more than the parent of gfxdd7/ on the include path"
#endif
#if defined(GFXDD7_WANTS_SOFTDD)
#if !__has_include(<windows.h>) || !__has_include(<ddraw.h>) || !__has_include(<softddControl.h>)
#error "the stand-in's headers are not on the include path of its consumer"
#endif
#elif __has_include(<windows.h>) || __has_include(<ddraw.h>) || __has_include(<softddControl.h>)
#error "the stand-in's platform headers reach a consumer that did not ask for them"
#endif

#include <gfxdd7/engine/gfxHost.h>
#include <gfxdd7/engine/gfxPluginLoader.h>
#include <gfxdd7/engine/gfxPng.h>
#include <gfxdd7/host/CPUInfo.h>
#include <gfxdd7/host/Image.h>
#include <gfxdd7/host/MemoryMgr.h>
#include <gfxdd7/host/Platform.h>
#include <gfxdd7/host/gfxBitmap.h>
#include <gfxdd7/host/gfxRenderer.h>
#include <gfxdd7/host/gfxdd7Version.h>
#include <gfxdd7/host/qoLogger.h>

#include <cstdio>

int main() {
    // Linked against the reference host: one of its services, so that the link is checked too.
    std::printf("gfxdd7 %s, window %p\n", GFXDD7_VERSION_STRING, static_cast<void*>(gfxHost::window()));
    return 0;
}
