/* A preloaded shim that refuses one heap request of a process: the k-th call of malloc, calloc,
 * realloc or the aligned allocators (operator new comes through them) returns null with ENOMEM.
 *   GFX_REFUSE_ALLOCATION=k    the request to refuse (1-based); none when unset or 0
 *   GFX_COUNT_ALLOCATIONS=FILE at exit, the number of requests made is written to FILE
 * Requests are counted from the process's first, before any constructor (the shim's own, the
 * loader's and every library's static set-up); the C library's own are counted too. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static atomic_ulong requests;
static const char* countFile;

static unsigned long parse(const char* text) {
    unsigned long value = 0;
    for (; text && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (unsigned long)(*text - '0');
    return value;
}

static void writeCount(void) {
    char line[32];
    int n = snprintf(line, sizeof line, "%lu\n", (unsigned long)atomic_load(&requests));
    int fd = open(countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, line, (size_t)n) != n) { /* nothing to be done at exit */
    }
    close(fd);
}

__attribute__((constructor)) static void start(void) {
    countFile = getenv("GFX_COUNT_ALLOCATIONS");
    if (countFile && *countFile) atexit(writeCount);
}

/* The request to refuse, read at the first request: the environment is in place before the
 * first instruction of the process runs, constructors come later, and a request made before the
 * shim's own constructor must be refusable too. */
static unsigned long refuseAt(void) {
    static atomic_ulong value; /* the request number plus 1; 0 until read */
    unsigned long v = atomic_load(&value);
    if (v == 0) {
        v = parse(getenv("GFX_REFUSE_ALLOCATION")) + 1;
        atomic_store(&value, v);
    }
    return v - 1;
}

/* Whether this request is the one to refuse. */
static int refused(void) {
    const unsigned long k = atomic_fetch_add(&requests, 1) + 1;
    const unsigned long at = refuseAt();
    if (at == 0 || k != at) return 0;
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t size) {
    return refused() ? NULL : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    return refused() ? NULL : __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    return refused() ? NULL : __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    return refused() ? NULL : __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    return refused() ? NULL : __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (refused()) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
