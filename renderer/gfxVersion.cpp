// The plug-in's own version, asked of the loaded library at run time: a host built against other
// headers learns which plug-in it really loaded. Plain C exports beside CreateGfxSubsystem, which
// they do not change: a host that looks up only the entry point never sees them.
#include "renderer/gfxRendererDD7.h"

#include "host/gfxdd7Version.h"

extern "C" GFXDD7_API int gfxdd7Version() {
    return GFXDD7_VERSION_NUMBER;
}

extern "C" GFXDD7_API const char* gfxdd7VersionString() {
    return GFXDD7_VERSION_STRING;
}
