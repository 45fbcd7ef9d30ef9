/* The fault-injecting proxy's core, shared by its two faces: the ddraw.dll that wraps the system's
 * own DirectDraw under Wine (proxyCom.c) and the preloaded library that wraps the stand-in's
 * (proxySoftdd.cpp). Both number every call of DirectDrawEnumerateExA, DirectDrawCreateEx and of
 * every method of the wrapped interfaces in the order the plug-in makes them, so that call k names
 * the same operation on both displays.
 *
 * Set through the environment, read once at the first call:
 *   GFXDDPROXY_LOG=FILE        one line per call, "k Method 0xRESULT" (" injected" when the proxy
 *                              answered it), and "present k DIGEST WxHxBITS" for each present
 *   GFXDDPROXY_FAIL_AT=k       call k fails ...
 *   GFXDDPROXY_FAIL_METHOD=M   ... counting only the calls of method M (e.g. Lock) when given
 *   GFXDDPROXY_FAIL_COUNT=n    ... and the n-1 counted calls after it too (default 1)
 *   GFXDDPROXY_FAIL_FROM=k     a dead driver: every call from k on fails, for good
 *   GFXDDPROXY_FAIL_CODE=0xHR  the code the failing calls answer (default DDERR_GENERIC)
 * Under Wine the log also names the module of a crash, and the program's module nearest to it on
 * the stack: "crash 0xCODE at ADDRESS in MODULE, called from MODULE".
 * A failing call is not forwarded: the display never hears of it. AddRef and Release are numbered
 * but never fail (they answer counts, not codes), as on the stand-in's own scripts. */
#ifndef GFXDD7_PROXY_CORE_H
#define GFXDD7_PROXY_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Numbers the call; answers 1 when it must fail with *code instead of being forwarded. */
int px_enter(const char* method, int failable, unsigned long* k, int32_t* code);
/* Logs the call's answer. */
void px_leave(unsigned long k, const char* method, int32_t result, int injected);
/* Logs a present (the call that put a picture on the screen) with the digest of the picture. */
void px_present(unsigned long k, uint64_t digest, unsigned width, unsigned height, unsigned bits);
/* Logs a line of the proxy's own ("crash ..."). */
void px_note(const char* text);
/* A digest of width x height pixels of bytesPerPixel bytes, rows pitch bytes apart: the pixels
 * only, so that displays whose pitches differ give equal digests for equal pictures. */
uint64_t px_digest(const unsigned char* bits, long pitch, unsigned width, unsigned height,
                   unsigned bytesPerPixel);

#ifdef __cplusplus
}
#endif

#endif
