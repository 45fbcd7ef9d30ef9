/* The proxy's numbering, fault decision and log (proxyCore.h). */
#include "proxyCore.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PX_DDERR_GENERIC ((int32_t)0x80004005)

static int s_ready;
static FILE* s_log;
static unsigned long s_calls;      /* every call so far */
static unsigned long s_failAt;     /* 0: no single fault */
static unsigned long s_failCount = 1;
static unsigned long s_failFrom;   /* 0: no dead driver */
static const char* s_failMethod;   /* null: count every call */
static unsigned long s_methodCalls;
static int32_t s_code = PX_DDERR_GENERIC;
/* A device that answers still drawing for ever is asked again and again until the caller's bound:
 * the log keeps the first calls of such a run and says that it stopped. */
#define PX_LOG_LINES 200000ul
static unsigned long s_lines;

static unsigned long number(const char* name) {
    const char* text = getenv(name);
    return text && *text ? strtoul(text, NULL, 0) : 0;
}

static void ready(void) {
    const char* path;
    const char* code;
    if (s_ready) return;
    s_ready = 1;
    s_failAt = number("GFXDDPROXY_FAIL_AT");
    s_failFrom = number("GFXDDPROXY_FAIL_FROM");
    if (number("GFXDDPROXY_FAIL_COUNT")) s_failCount = number("GFXDDPROXY_FAIL_COUNT");
    s_failMethod = getenv("GFXDDPROXY_FAIL_METHOD");
    if (s_failMethod && !*s_failMethod) s_failMethod = NULL;
    code = getenv("GFXDDPROXY_FAIL_CODE");
    if (code && *code) s_code = (int32_t)strtoul(code, NULL, 0);
    path = getenv("GFXDDPROXY_LOG");
    if (path && *path) s_log = fopen(path, "wb");
}

int px_enter(const char* method, int failable, unsigned long* k, int32_t* code) {
    unsigned long counted;
    ready();
    *k = ++s_calls;
    *code = s_code;
    if (!failable) return 0;
    if (s_failFrom && *k >= s_failFrom) return 1;
    if (!s_failAt) return 0;
    if (s_failMethod) {
        if (strcmp(s_failMethod, method) != 0) return 0;
        counted = ++s_methodCalls;
    } else {
        counted = *k;
    }
    return counted >= s_failAt && counted - s_failAt < s_failCount;
}

/* Every line is flushed: a run that crashes or is stopped keeps its log up to the last call. */
void px_leave(unsigned long k, const char* method, int32_t result, int injected) {
    if (!s_log || s_lines > PX_LOG_LINES) return;
    if (++s_lines > PX_LOG_LINES) {
        fprintf(s_log, "log stopped at call %lu\n", k);
        fflush(s_log);
        return;
    }
    fprintf(s_log, "%lu %s 0x%08lx%s\n", k, method, (unsigned long)(uint32_t)result, injected ? " injected" : "");
    fflush(s_log);
}

void px_note(const char* text) {
    ready();
    if (!s_log) return;
    fprintf(s_log, "%s\n", text);
    fflush(s_log);
}

void px_present(unsigned long k, uint64_t digest, unsigned width, unsigned height, unsigned bits) {
    if (!s_log) return;
    fprintf(s_log, "present %lu %08lx%08lx %ux%ux%u\n", k, (unsigned long)(digest >> 32),
            (unsigned long)(digest & 0xffffffffu), width, height, bits);
    fflush(s_log);
}

/* FNV-1a over the pixel bytes, row by row. */
uint64_t px_digest(const unsigned char* bits, long pitch, unsigned width, unsigned height,
                   unsigned bytesPerPixel) {
    uint64_t h = 0xcbf29ce484222325ull;
    unsigned x, y;
    for (y = 0; y < height; ++y) {
        const unsigned char* row = bits + (long)y * pitch;
        for (x = 0; x < width * bytesPerPixel; ++x) {
            h ^= row[x];
            h *= 0x100000001b3ull;
        }
    }
    return h;
}
