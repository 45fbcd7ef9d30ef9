// The one place that selects the platform API. On Windows these are the system's own headers;
// elsewhere the same names resolve to the software stand-in's declarations (platform/include).
#pragma once

#include <windows.h>
#include <ddraw.h>
