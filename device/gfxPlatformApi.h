// The one place that selects the platform API. On Windows these are the system's own headers;
// elsewhere the same names resolve to the software stand-in's declarations (platform/include).
#pragma once

#if defined(_WIN32)
// The C++ standard's min and max, not the system's macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#if defined(_MSC_VER) && defined(__clang__)
// Built in the platform compiler's ABI with clang against headers written for other compilers:
// they define these interlocked helpers as inline functions under the names that clang reserves
// for its own built-ins there, which clang refuses. Renamed, they stay what they are; the plug-in
// calls none of them.
#if defined(__i386__)
#define _InterlockedAnd64 gfxHeaderInterlockedAnd64
#define _InterlockedCompareExchangePointer gfxHeaderInterlockedCompareExchangePointer
#define _InterlockedExchangeAdd64 gfxHeaderInterlockedExchangeAdd64
#define _InterlockedExchangePointer gfxHeaderInterlockedExchangePointer
#define _InterlockedIncrement64 gfxHeaderInterlockedIncrement64
#define _InterlockedDecrement64 gfxHeaderInterlockedDecrement64
#define _InterlockedOr64 gfxHeaderInterlockedOr64
#define _InterlockedXor64 gfxHeaderInterlockedXor64
#elif defined(__x86_64__)
#define _InterlockedCompareExchange128 gfxHeaderInterlockedCompareExchange128
#endif
#endif
#endif

#include <windows.h>
#include <ddraw.h>
