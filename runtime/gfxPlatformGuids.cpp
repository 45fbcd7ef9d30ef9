// The interface identifiers of the platform's headers, defined once here: the build in the
// platform compiler's ABI links no SDK library that would hold them.
#define INITGUID
#include "device/gfxPlatformApi.h"
