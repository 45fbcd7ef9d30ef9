/* engine.dll of the binary-interface check: the host engine's framework and services in C, each
 * defined under the name that the platform compiler gives the host's C++ declaration, written here
 * by hand. engine.dll exports them by the list derived from host/ (engine-declared.def, made by
 * scripts/wine/host-names), so a name written here that host/ does not give fails the link; the
 * second engine.dll of the check exports the same definitions under the names of the other
 * readings of host/ (engine-other.def). */
#define ABI_ENGINE_BUILDING
#include "abiEngine.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__i386__)
/* Pastes the given string in as the symbol's linker name. The two spellings differ because the
   mangled name encodes the target's pointers and calling convention: the same method reads
   QAE...PAX for 32 bits and QEAA...PEAX for 64. The label sits on a separate declaration ahead of
   each function body, since GCC-style compilers do not take one on a definition. */
#define ABI_NAME(i686, x86_64) __asm__(i686)
#else
#define ABI_NAME(i686, x86_64) __asm__(x86_64)
#endif

/* Compilers for the Windows ABI refer to this symbol from objects that use floating point; only
   its presence matters, not its value. */
int _fltused = 0;

/* Does not return, and callers such as abiRecord rely on that by carrying on as if the bad case
   could not go past this call. The flush comes before ExitProcess so that the message does not
   depend on how buffered output is treated at exit. */
static void abiFatal(const char* what) {
    printf("abi: FAIL: %s\n", what);
    _flushall();
    ExitProcess(70);
}

/* Start-up puts this in every slot of both tables first, so a slot that gets no function of its
   own ends the process with a message instead of jumping through a null pointer. */
static void abiPureSlot(void) {
    abiFatal("a slot without a body in the host's table was called");
}

/* ---- memory manager ------------------------------------------------------------------------ */

typedef struct AbiMemoryMgr {
    /* Live blocks of each category: up by one in abiAlloc, down by one only when abiFree accepts
       the block. */
    int64_t blocks[kMemoryCategories];
    /* Frees that were refused, of all categories together: a null block, a missing marker or
       another category than the one allocated with. */
    int64_t wrongFrees;
} AbiMemoryMgr;

/* Each block carries its category and a marker in front of what the caller sees. */
typedef struct AbiBlockHeader {
    /* The three members take 4 + 4 + 8 = 16 bytes, so the address handed to the caller keeps the
       header's alignment to 16. A change of size here changes the alignment of every block. */
    uint32_t marker;
    int32_t category;
    uint64_t size;
} AbiBlockHeader;

enum { kBlockMarker = 0x6b6c4241 };

static AbiMemoryMgr g_memory;
/* The exported name is that of the pointer, while this file's own calls pass &g_memory directly.
   Both count in the same place only while the pointer keeps this value. */
AbiMemoryMgr* g_MemoryPtr ABI_NAME("?g_MemoryPtr@@3PAVMemoryMgr@@A",
                                   "?g_MemoryPtr@@3PEAVMemoryMgr@@EA") = &g_memory;

ABI_THISCALL void* abiAlloc(AbiMemoryMgr* self, int category, uint32_t size)
    ABI_NAME("?alloc@MemoryMgr@@QAEPAXHI@Z", "?alloc@MemoryMgr@@QEAAPEAXHI@Z");
/* Returns null for a category outside 0 to kMemoryCategories - 1 or when malloc fails, and counts
   nothing in either case. A size of 0 still gives a real block, which has to be freed and is
   counted like the others. */
ABI_THISCALL void* abiAlloc(AbiMemoryMgr* self, int category, uint32_t size) {
    if (category < 0 || category >= kMemoryCategories) return NULL;
    AbiBlockHeader* header = malloc(sizeof(AbiBlockHeader) + size);
    if (!header) return NULL;
    header->marker = kBlockMarker;
    header->category = category;
    header->size = size;
    ++self->blocks[category];
    return header + 1;
}

ABI_THISCALL int abiFree(AbiMemoryMgr* self, int category, void* block)
    ABI_NAME("?free@MemoryMgr@@QAEHHPAX@Z", "?free@MemoryMgr@@QEAAHHPEAX@Z");
/* Steps back one header from the block, so the address must be exactly the one abiAlloc returned.
   A refused block is neither released nor taken off its count: one allocated in category 3 and
   freed as 2 adds one to wrongFrees, leaves blocks[3] as it was and returns -1. */
ABI_THISCALL int abiFree(AbiMemoryMgr* self, int category, void* block) {
    if (!block) {
        ++self->wrongFrees;
        return -1;
    }
    AbiBlockHeader* header = (AbiBlockHeader*)block - 1;
    if (header->marker != kBlockMarker || header->category != category) {
        ++self->wrongFrees;
        return -1;
    }
    /* Cleared while the header is still ours to write, so the marker stands only in blocks that
       are in use. */
    header->marker = 0;
    --self->blocks[category];
    free(header);
    return 0;
}

/* An unknown category gives -1, which a caller can tell from the 0 of a category with no live
   blocks. */
ABI_ENGINE_API int64_t abiEngineBlocks(int category) {
    return category >= 0 && category < kMemoryCategories ? g_memory.blocks[category] : -1;
}

ABI_ENGINE_API int64_t abiEngineWrongFrees(void) {
    return g_memory.wrongFrees;
}

/* ---- log ------------------------------------------------------------------------------------- */

enum { kLogLevels = 3, kLogKept = 64, kLogLine = 512 };
/* Running totals by level, never reset here, unlike the kept texts, which abiEngineLogged empties. */
static int g_logLines[kLogLevels];
static char g_logKept[kLogKept][kLogLine];
/* The slot of g_logKept written next. It wraps from 63 to 0, so the ring holds the last 64
   messages and a 65th replaces the oldest. */
static int g_logNext;

void abiLog(int level, const char* format, ...)
    ABI_NAME("?log@qoLogger@@SAXHPBDZZ", "?log@qoLogger@@SAXHPEBDZZ");
/* Formats into a fixed 512 bytes, so longer messages are cut to 511 characters. A level outside 0
   to 2 is still kept and printed, but counted nowhere. */
void abiLog(int level, const char* format, ...) {
    char text[kLogLine];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    /* Some Windows runtimes leave the text without a terminator when it is cut; the searches and
       the loop below need one. */
    text[sizeof text - 1] = '\0';
    if (level >= 0 && level < kLogLevels) ++g_logLines[level];
    /* Kept before the form feeds are replaced, so a search through abiEngineLogged sees the text
       as it was logged. */
    memcpy(g_logKept[g_logNext], text, sizeof text);
    g_logNext = (g_logNext + 1) % kLogKept;
    /* Form feeds end lines as newlines do. */
    for (char* c = text; *c; ++c)
        if (*c == '\f') *c = '\n';
    printf("%s%s", level == 2 ? "[2] " : "", text);
}

ABI_ENGINE_API int abiEngineLogLines(int level) {
    return level >= 0 && level < kLogLevels ? g_logLines[level] : 0;
}

/* Looks for the text in the kept messages and empties all of them, found or not, which is why the
   loop does not stop at the first match. Each call thus answers for what was logged since the call
   before: to check two texts of one step with two calls, the second would find nothing. */
ABI_ENGINE_API int abiEngineLogged(const char* text) {
    int found = 0;
    for (int i = 0; i < kLogKept; ++i) {
        if (strstr(g_logKept[i], text)) found = 1;
        g_logKept[i][0] = '\0';
    }
    return found;
}

/* ---- processor ------------------------------------------------------------------------------- */

AbiCpuInfo g_CPUInfo ABI_NAME("?g_CPUInfo@@3UCPUInfo_s@@A", "?g_CPUInfo@@3UCPUInfo_s@@A");

/* Leaf 0 gives the highest leaf and the vendor, leaf 1 the signature and the feature bits. */
static void abiDetectCpu(void) {
    uint32_t a, b, c, d;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0), "c"(0));
    g_CPUInfo.maxLeaf = a;
    /* CPUID spreads the vendor's twelve letters over EBX, EDX and ECX in that order, hence b, d, c
       and not b, c, d. No terminator is written here. */
    memcpy(g_CPUInfo.vendor + 0, &b, 4);
    memcpy(g_CPUInfo.vendor + 4, &d, 4);
    memcpy(g_CPUInfo.vendor + 8, &c, 4);
    /* Leaf 1 may be asked for only when the processor reports it; otherwise the signature and
       features stay 0. */
    if (g_CPUInfo.maxLeaf < 1) return;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
    g_CPUInfo.signature = a;
    g_CPUInfo.extFeatures = d;
    /* GFXABI_NO_MMX=1 reports a processor without MMX, so that the renderer hands out its plain
     * 32-bit bitmap class. */
    char noMmx[4] = "";
    GetEnvironmentVariableA("GFXABI_NO_MMX", noMmx, sizeof noMmx);
    /* CPUID reports MMX in bit 23 of EDX, while the host's features word carries it in bit 22, so
       the two positions must not be merged. The environment variable affects features alone:
       extFeatures still holds the processor's own bit. */
    if ((d & (1u << 23)) && strcmp(noMmx, "1") != 0) g_CPUInfo.features |= 1u << 22;
}

/* ---- Platform -------------------------------------------------------------------------------- */

static HWND g_window;
/* The size of the client area, without the frame; it stands at 640 x 480 until abiEngineSetWindow
   is called. */
static int g_windowWidth = 640, g_windowHeight = 480;
static int g_videoInfoCalls;
static const DWORD kWindowedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

/* Only remembers the window and its size. Nothing moves until abiSetWindowPos or a switch to
   windowed mode places it. */
ABI_ENGINE_API void abiEngineSetWindow(HWND window, int width, int height) {
    g_window = window;
    g_windowWidth = width;
    g_windowHeight = height;
}

ABI_ENGINE_API int abiEngineVideoInfoCalls(void) {
    return g_videoInfoCalls;
}

int abiGetWindowWidth(void) ABI_NAME("?GetWindowWidth@Platform@@YAHXZ", "?GetWindowWidth@Platform@@YAHXZ");
int abiGetWindowWidth(void) {
    return g_windowWidth;
}

int abiGetWindowHeight(void) ABI_NAME("?GetWindowHeight@Platform@@YAHXZ", "?GetWindowHeight@Platform@@YAHXZ");
int abiGetWindowHeight(void) {
    return g_windowHeight;
}

void abiGetDesktopInfo(int* width, int* height, int* bitsPerPixel)
    ABI_NAME("?GetDesktopInfo@Platform@@YAXAAH00@Z", "?GetDesktopInfo@Platform@@YAXAEAH00@Z");
void abiGetDesktopInfo(int* width, int* height, int* bitsPerPixel) {
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    /* EnumDisplaySettingsA needs the structure's size filled in beforehand. The rest is zeroed
       first, so that a call that fills in nothing reports 0 x 0 at 0 bits rather than stray
       values. */
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode);
    *width = (int)mode.dmPelsWidth;
    *height = (int)mode.dmPelsHeight;
    *bitsPerPixel = (int)mode.dmBitsPerPel;
}

/* The rectangle starts as the client area, for 640 x 480 from (64, 48) to (704, 528), and
   AdjustWindowRect then grows it by the frame. The window's corner therefore lies above and to the
   left of (64, 48), and the drawing area keeps its exact size. */
static void abiPlaceWindowed(HWND window) {
    RECT frame = {64, 48, 64 + g_windowWidth, 48 + g_windowHeight};
    AdjustWindowRect(&frame, kWindowedStyle, FALSE);
    /* HWND_NOTOPMOST takes back a topmost state left on the window, and SWP_FRAMECHANGED makes
       Windows apply a style that was just set. */
    SetWindowPos(window, HWND_NOTOPMOST, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void abiSetFullscreenWindow(HWND window, uint8_t fullscreen, int width, int height)
    ABI_NAME("?SetFullscreenWindow@Platform@@YAXPAUHWND__@@_NHH@Z",
             "?SetFullscreenWindow@Platform@@YAXPEAUHWND__@@_NHH@Z");
/* The width and height passed in count only for fullscreen; going back to a window uses the size
   from abiEngineSetWindow. */
void abiSetFullscreenWindow(HWND window, uint8_t fullscreen, int width, int height) {
    if (!window) return;
    if (fullscreen) {
        SetWindowLongA(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        return;
    }
    /* The desktop's mode back before the renderer leaves exclusive mode (see docs/wine.md). */
    ChangeDisplaySettingsExA(NULL, NULL, NULL, 0, NULL);
    /* The style has to be set before the placement, whose frame change puts it into effect and
       whose size is worked out for this same style. */
    SetWindowLongA(window, GWL_STYLE, kWindowedStyle | WS_VISIBLE);
    abiPlaceWindowed(window);
}

void abiSetVideoInfo(int width, int height, int bitsPerPixel, uint8_t fullscreen)
    ABI_NAME("?SetVideoInfo@Platform@@YAXHHH_N@Z", "?SetVideoInfo@Platform@@YAXHHH_N@Z");
/* Changes no mode and no window: the call is only counted, for abiEngineVideoInfoCalls. */
void abiSetVideoInfo(int width, int height, int bitsPerPixel, uint8_t fullscreen) {
    (void)width, (void)height, (void)bitsPerPixel, (void)fullscreen;
    ++g_videoInfoCalls;
}

void abiSetWindowPos(void) ABI_NAME("?SetWindowPos@Platform@@YAXXZ", "?SetWindowPos@Platform@@YAXXZ");
void abiSetWindowPos(void) {
    if (g_window) abiPlaceWindowed(g_window);
}

int abiMessagePump(void) ABI_NAME("?MessagePump@Platform@@YAHXZ", "?MessagePump@Platform@@YAHXZ");
/* Empties the queue without waiting and returns how many messages it took, 0 when there were none.
   Windows queues messages per thread, so it has to run on the thread that created the window. */
int abiMessagePump(void) {
    MSG message;
    int handled = 0;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++handled;
    }
    return handled;
}

/* ---- the host's own bookkeeping, kept apart from the objects --------------------------------- */

/* What the host keeps about a renderer or a bitmap, found by the object's address: the objects
 * carry only the members that host/ declares. */
typedef struct AbiRecord {
    /* Null marks a free entry, so zeroing a whole record also releases it. */
    const void* object;
    /* The meaning depends on the object. For a renderer, a counts its registered threads; for a
       bitmap, a and b are the width and height last passed to abiBitmapTestImageDimensions. */
    int32_t a, b;
    /* For a renderer, 0 is running, 1 suspended by abiSuspend and 2 by abiSuspendRenderer; for a
       bitmap, 1 means the alpha test was set up. */
    uint8_t flag;
} AbiRecord;

enum { kRecords = 32 };
static AbiRecord g_records[kRecords];

/* Finds the object's record or, with make set, takes the first free one. The object must not be
   null, because null would match a free entry. With make set the result is never null, as a full
   table ends the process; without it, callers must check. */
static AbiRecord* abiRecord(const void* object, int make) {
    AbiRecord* spare = NULL;
    for (int i = 0; i < kRecords; ++i) {
        if (g_records[i].object == object) return &g_records[i];
        /* The free entry is only noted here: drops leave gaps, so the object's own record may
           still come later in the table. */
        if (!spare && !g_records[i].object) spare = &g_records[i];
    }
    if (!make) return NULL;
    if (!spare) abiFatal("more live renderers and bitmaps than the host keeps records for");
    memset(spare, 0, sizeof *spare);
    spare->object = object;
    return spare;
}

/* Destructors must call this. abiRecord hands back an existing record unchanged, so one left
   behind would pass its counts on to the next object built at the same address, and would keep one
   of the 32 entries taken. */
static void abiDropRecord(const void* object) {
    AbiRecord* record = abiRecord(object, 0);
    if (record) memset(record, 0, sizeof *record);
}

/* The object's record, or a blank one (every count 0) when the host keeps none for it. */
static const AbiRecord* abiRecordOrBlank(const void* object) {
    static const AbiRecord blank;
    const AbiRecord* record = abiRecord(object, 0);
    return record ? record : &blank;
}

ABI_ENGINE_API int abiEngineRegisteredThreads(const AbiRenderer* renderer) {
    return abiRecordOrBlank(renderer)->a;
}

/* Returns the flag as it is: 0, 1 or 2, which tells the caller which of the two suspend methods
   was used last. */
ABI_ENGINE_API int abiEngineSuspended(const AbiRenderer* renderer) {
    return abiRecordOrBlank(renderer)->flag;
}

ABI_ENGINE_API int abiEngineTestedWidth(const AbiBitmap* bitmap) {
    return abiRecordOrBlank(bitmap)->a;
}

ABI_ENGINE_API int abiEngineTestedHeight(const AbiBitmap* bitmap) {
    return abiRecordOrBlank(bitmap)->b;
}

/* ---- gfxRenderer ----------------------------------------------------------------------------- */

static ABI_THISCALL void* abiRendererDeleteStub(AbiRenderer* self, unsigned flags) {
    (void)flags;
    /* Reached only through slot 0 of the base table, so when an object is deleted whose table
       pointer is still, or again, the base's. */
    abiFatal("the host's own renderer base was deleted");
    return self;
}

ABI_THISCALL void abiRegisterThread(AbiRenderer* self, const char* name)
    ABI_NAME("?registerThread@gfxRenderer@@UAEXPBD@Z", "?registerThread@gfxRenderer@@UEAAXPEBD@Z");
/* Names are not stored or compared, only counted; a null name leaves the count alone. */
ABI_THISCALL void abiRegisterThread(AbiRenderer* self, const char* name) {
    if (name) ++abiRecord(self, 1)->a;
}

ABI_THISCALL void abiUnregisterThread(AbiRenderer* self, const char* name)
    ABI_NAME("?unregisterThread@gfxRenderer@@UAEXPBD@Z", "?unregisterThread@gfxRenderer@@UEAAXPEBD@Z");
ABI_THISCALL void abiUnregisterThread(AbiRenderer* self, const char* name) {
    AbiRecord* record = abiRecord(self, 1);
    /* The count stops at 0, so an unregister without a register before it does not go negative. */
    if (name && record->a > 0) --record->a;
}

ABI_THISCALL void abiSuspend(AbiRenderer* self, uint8_t on)
    ABI_NAME("?suspend@gfxRenderer@@UAEX_N@Z", "?suspend@gfxRenderer@@UEAAX_N@Z");
ABI_THISCALL void abiSuspend(AbiRenderer* self, uint8_t on) {
    abiRecord(self, 1)->flag = on ? 1 : 0;
}

ABI_THISCALL void abiSuspendRenderer(AbiRenderer* self, uint8_t on)
    ABI_NAME("?suspendRenderer@gfxRenderer@@UAEX_N@Z", "?suspendRenderer@gfxRenderer@@UEAAX_N@Z");
/* Shares its flag with abiSuspend, marked 2 instead of 1, so the later call wins: abiSuspend(1)
   followed by abiSuspendRenderer(0) leaves 0. */
ABI_THISCALL void abiSuspendRenderer(AbiRenderer* self, uint8_t on) {
    abiRecord(self, 1)->flag = on ? 2 : 0;
}

static AbiSlot g_rendererTable[kRendererSlots];

ABI_THISCALL AbiRenderer* abiRendererConstruct(AbiRenderer* self)
    ABI_NAME("??0gfxRenderer@@QAE@XZ", "??0gfxRenderer@@QEAA@XZ");
/* Returns self, as constructors do in this ABI. The base table set here is what a derived class's
   constructor replaces with its own afterwards. */
ABI_THISCALL AbiRenderer* abiRendererConstruct(AbiRenderer* self) {
    self->vtable = g_rendererTable;
    self->preferences = NULL;
    abiRecord(self, 1);
    return self;
}

ABI_THISCALL void abiRendererDestroy(AbiRenderer* self)
    ABI_NAME("??1gfxRenderer@@UAE@XZ", "??1gfxRenderer@@UEAA@XZ");
ABI_THISCALL void abiRendererDestroy(AbiRenderer* self) {
    /* The base table goes back in first, as in a C++ destructor: by now the derived part is gone,
       and virtual calls must not reach it. */
    self->vtable = g_rendererTable;
    abiDropRecord(self);
}

/* ---- gfxSubsystem ---------------------------------------------------------------------------- */

typedef ABI_THISCALL void* (*AbiDeletingDestructor)(void* self, unsigned flags);

/* Deletes the renderer through its slot 0, then gives its own storage back to category 2. */
static ABI_THISCALL void* abiSubsystemDelete(AbiSubsystem* self, unsigned flags) {
    AbiRenderer* renderer = self->renderer;
    /* Flag 1 asks the renderer's deleting destructor to give back its storage as well as tear it
       down, so the subsystem owns the renderer it was constructed with. */
    if (renderer) ((AbiDeletingDestructor)renderer->vtable[kRendererDelete])(renderer, 1);
    /* Cleared so that a second pass over the same subsystem does not delete the renderer again. */
    self->renderer = NULL;
    /* Bit 0 of the flags decides about the storage. It must have come from abiAlloc with category
       2, or the free is refused and counted as wrong. After it, self is returned as a bare address
       only. */
    if (flags & 1) abiFree(&g_memory, 2, self);
    return self;
}

static const AbiSlot g_subsystemTable[1] = {(AbiSlot)abiSubsystemDelete};

ABI_THISCALL AbiSubsystem* abiSubsystemConstruct(AbiSubsystem* self, AbiRenderer* renderer)
    ABI_NAME("??0gfxSubsystem@@QAE@PAVgfxRenderer@@@Z", "??0gfxSubsystem@@QEAA@PEAVgfxRenderer@@@Z");
ABI_THISCALL AbiSubsystem* abiSubsystemConstruct(AbiSubsystem* self, AbiRenderer* renderer) {
    self->vtable = g_subsystemTable;
    self->renderer = renderer;
    return self;
}

/* The destructor proper, which slot 0 above runs before it frees the storage. */
ABI_THISCALL void abiSubsystemDestroy(AbiSubsystem* self)
    ABI_NAME("??1gfxSubsystem@@UAE@XZ", "??1gfxSubsystem@@UEAA@XZ");
ABI_THISCALL void abiSubsystemDestroy(AbiSubsystem* self) {
    /* Flags of 0 run the same teardown but leave the storage to the caller. */
    abiSubsystemDelete(self, 0);
}

/* ---- gfxBitmapFactory ------------------------------------------------------------------------ */

typedef ABI_THISCALL void (*AbiUnload)(void* self);

ABI_THISCALL int abiFactoryReset(AbiFactory* self)
    ABI_NAME("?resetBitmaps@gfxBitmapFactory@@QAEHXZ", "?resetBitmaps@gfxBitmapFactory@@QEAAHXZ");
/* Unloads each bitmap through its own table. The bitmaps must be of a derived class that fills the
   unload slot, since start-up puts no function of the host's there. Empty entries are skipped but
   still included in the count returned. */
ABI_THISCALL int abiFactoryReset(AbiFactory* self) {
    ++self->resets;
    for (int i = 0; i < self->count; ++i)
        if (self->bitmaps[i]) ((AbiUnload)self->bitmaps[i]->vtable[kBitmapUnload])(self->bitmaps[i]);
    return self->count;
}

/* ---- gfxBitmap ------------------------------------------------------------------------------- */

static ABI_THISCALL void* abiBitmapDeleteStub(AbiBitmap* self, unsigned flags) {
    (void)flags;
    abiFatal("the host's own bitmap base was deleted");
    return self;
}

ABI_THISCALL void abiBitmapClone(AbiBitmap* self, AbiBitmap* other)
    ABI_NAME("?clone@gfxBitmap@@UAEXPAV1@@Z", "?clone@gfxBitmap@@UEAAXPEAV1@@Z");
/* Copies the two names in full and nothing else: the alpha layer and the host's record of this
   bitmap stay as they were. */
ABI_THISCALL void abiBitmapClone(AbiBitmap* self, AbiBitmap* other) {
    if (!other) return;
    memcpy(self->imageName, other->imageName, kNameSize);
    memcpy(self->alphaName, other->alphaName, kNameSize);
}

ABI_THISCALL void abiBitmapSetupAlphaTest(AbiBitmap* self)
    ABI_NAME("?setupAlphaTest@gfxBitmap@@UAEXXZ", "?setupAlphaTest@gfxBitmap@@UEAAXXZ");
ABI_THISCALL void abiBitmapSetupAlphaTest(AbiBitmap* self) {
    abiRecord(self, 1)->flag = 1;
}

/* True when (px, py) lies in the width x height rectangle at (x, y) and the test was set up. */
ABI_THISCALL uint8_t abiBitmapAlphaTest(AbiBitmap* self, int x, int y, int px, int py, int width, int height)
    ABI_NAME("?alphaTest@gfxBitmap@@UAE_NHHHHHH@Z", "?alphaTest@gfxBitmap@@UEAA_NHHHHHH@Z");
ABI_THISCALL uint8_t abiBitmapAlphaTest(AbiBitmap* self, int x, int y, int px, int py, int width,
                                        int height) {
    /* Looks without making a record, so a mere query cannot use up an entry. */
    AbiRecord* record = abiRecord(self, 0);
    /* The right and bottom edges are outside: with x = 10 and width = 20, px from 10 to 29 hits
       and 30 misses. */
    return record && record->flag && px >= x && py >= y && px < x + width && py < y + height;
}

ABI_THISCALL void abiBitmapTestImageDimensions(AbiBitmap* self, int width, int height)
    ABI_NAME("?_testImageDimensions@gfxBitmap@@IAEXHH@Z", "?_testImageDimensions@gfxBitmap@@IEAAXHH@Z");
/* Stores the size without judging it, for abiEngineTestedWidth and abiEngineTestedHeight to read
   back. */
ABI_THISCALL void abiBitmapTestImageDimensions(AbiBitmap* self, int width, int height) {
    AbiRecord* record = abiRecord(self, 1);
    record->a = width;
    record->b = height;
}

static AbiSlot g_bitmapTable[kBitmapSlots];

ABI_THISCALL AbiBitmap* abiBitmapConstruct(AbiBitmap* self)
    ABI_NAME("??0gfxBitmap@@QAE@XZ", "??0gfxBitmap@@QEAA@XZ");
ABI_THISCALL AbiBitmap* abiBitmapConstruct(AbiBitmap* self) {
    self->vtable = g_bitmapTable;
    self->alphaLayer = NULL;
    /* Takes one of the 32 entries shared with the renderers, held until abiBitmapDestroy. */
    abiRecord(self, 1);
    memset(self->imageName, 0, kNameSize);
    memset(self->alphaName, 0, kNameSize);
    return self;
}

ABI_THISCALL void abiBitmapDestroy(AbiBitmap* self) ABI_NAME("??1gfxBitmap@@UAE@XZ", "??1gfxBitmap@@UEAA@XZ");
ABI_THISCALL void abiBitmapDestroy(AbiBitmap* self) {
    self->vtable = g_bitmapTable;
    abiDropRecord(self);
    /* The base does not free the layer: the derived class has to release it and clear the pointer
       before this runs. */
    if (self->alphaLayer) abiFatal("a bitmap was destroyed with its alpha layer still attached");
}

/* ---- Image ----------------------------------------------------------------------------------- */

ABI_ENGINE_API void abiImageInit(AbiImage* image) {
    /* Needed before an image's first load or clear, since both free whatever data points to. */
    memset(image, 0, sizeof *image);
    image->owner = &g_memory;
}

/* Frees the pixels and keeps the owner, so the image can be loaded again; clearing twice does no
   harm because data is null the second time. */
ABI_ENGINE_API void abiImageClear(AbiImage* image) {
    if (image->data) abiFree(&g_memory, 3, image->data);
    image->data = NULL;
    image->width = image->height = 0;
    image->bytesPerPixel = 0;
    image->d3dOrder = 0;
}

/* An uncompressed TGA, rows top to bottom: type 2 with 32 bits (blue, green, red, alpha) or
 * type 3 with 8 (gray). */
ABI_ENGINE_API int abiWriteTga(const char* path, const uint8_t* pixels, int width, int height,
                               int bytesPerPixel) {
    uint8_t header[18];
    memset(header, 0, sizeof header);
    header[2] = bytesPerPixel == 1 ? 3 : 2;
    /* TGA stores sizes low byte first: a width of 300 (0x012C) becomes 0x2C, 0x01. */
    header[12] = (uint8_t)width, header[13] = (uint8_t)(width >> 8);
    header[14] = (uint8_t)height, header[15] = (uint8_t)(height >> 8);
    header[16] = (uint8_t)(bytesPerPixel * 8);
    /* 0x20 says that the first row is the top one; the low four bits give the number of alpha
       bits, 8 for the 32-bit kind. */
    header[17] = 0x20 | (bytesPerPixel == 4 ? 8 : 0);
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    int ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    for (int i = 0; ok && i < width * height; ++i) {
        const uint8_t* p = pixels + i * bytesPerPixel;
        uint8_t out[4] = {p[0], 0, 0, 0};
        if (bytesPerPixel == 4) out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
        ok = fwrite(out, 1, (size_t)bytesPerPixel, file) == (size_t)bytesPerPixel;
    }
    /* fclose stands first so that it runs even after a failed write. Its result counts too,
       because buffered bytes may only reach the disk there. */
    return fclose(file) == 0 && ok;
}

ABI_THISCALL int abiImageLoad(AbiImage* self, const char* path)
    ABI_NAME("?loadImage@Image@@QAEHPBD@Z", "?loadImage@Image@@QEAAHPEBD@Z");
/* Drops the old image before opening the file, so any failure leaves the image empty and returns
   0. It takes only the two layouts that abiWriteTga makes, with the rows from the top. */
ABI_THISCALL int abiImageLoad(AbiImage* self, const char* path) {
    abiImageClear(self);
    FILE* file = path ? fopen(path, "rb") : NULL;
    if (!file) return 0;
    uint8_t header[18];
    int ok = fread(header, 1, sizeof header, file) == sizeof header;
    const int width = header[12] | header[13] << 8, height = header[14] | header[15] << 8;
    const int bytesPerPixel = header[16] / 8;
    ok = ok && width > 0 && height > 0 && header[17] & 0x20 &&
         ((header[2] == 2 && bytesPerPixel == 4) || (header[2] == 3 && bytesPerPixel == 1));
    const uint32_t size = ok ? (uint32_t)(width * height * bytesPerPixel) : 0;
    uint8_t* data = ok ? abiAlloc(&g_memory, 3, size) : NULL;
    /* Covers a bad header and a failed allocation as well, since data is null in both; a file with
       too few pixels fails on the byte count. */
    ok = data && fread(data, 1, size, file) == size;
    fclose(file);
    if (!ok) {
        if (data) abiFree(&g_memory, 3, data);
        return 0;
    }
    /* Loaded as red, green, blue, alpha. */
    for (uint32_t i = 0; bytesPerPixel == 4 && i < size; i += 4) {
        const uint8_t blue = data[i];
        data[i] = data[i + 2];
        data[i + 2] = blue;
    }
    /* The fields are set only once everything has been read. d3dOrder needs no line here, as
       abiImageClear left it 0. */
    self->data = data;
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    self->bytesPerPixel = (uint8_t)bytesPerPixel;
    return 1;
}

ABI_ENGINE_API int abiEngineLoadImage(AbiImage* image, const char* path) {
    return abiImageLoad(image, path);
}

ABI_THISCALL int abiImageToD3D(AbiImage* self)
    ABI_NAME("?convertToD3DByteOrdering@Image@@QAEHXZ", "?convertToD3DByteOrdering@Image@@QEAAHXZ");
/* Swaps red and blue in place. The flag guards against a second call, which would swap them back;
   that call returns 0, as do gray and empty images. */
ABI_THISCALL int abiImageToD3D(AbiImage* self) {
    if (self->bytesPerPixel != 4 || self->d3dOrder) return 0;
    for (uint32_t i = 0; i < (uint32_t)self->width * self->height * 4; i += 4) {
        const uint8_t red = self->data[i];
        self->data[i] = self->data[i + 2];
        self->data[i + 2] = red;
    }
    self->d3dOrder = 1;
    return 1;
}

/* How far a colour field is shifted up: 11 for 0xF800 and 5 for 0x07E0. A mask of 0 gives 0
   instead of looping forever. */
static int abiLowestBit(uint32_t mask) {
    int bit = 0;
    while (mask && !(mask & 1))
        mask >>= 1, ++bit;
    return bit;
}

static int abiBitCount(uint32_t mask) {
    int bits = 0;
    for (; mask; mask >>= 1)
        bits += mask & 1;
    return bits;
}

/* Keeps the top bits of the value that fit in the mask. For 200 and 0x07E0: six bits, 200 >> 2 =
   50, 50 << 5 = 0x0640. The mask must be one unbroken run of at most 8 bits, as the shift by 8 -
   bits would otherwise be negative. An empty mask gives 0. */
static uint32_t abiPack(uint8_t value, uint32_t mask) {
    const int bits = abiBitCount(mask);
    return bits ? ((uint32_t)(value >> (8 - bits)) << abiLowestBit(mask)) & mask : 0;
}

ABI_THISCALL void abiImageTo16(AbiImage* self, void* destination, uint32_t pitch, uint16_t red,
                               uint16_t green, uint16_t blue)
    ABI_NAME("?copyTo16Bit@Image@@QAEXPAXIGGG@Z", "?copyTo16Bit@Image@@QEAAXPEAXIGGG@Z");
/* Reads the pixels as blue, green, red, so abiImageToD3D has to run first or red and blue come out
   exchanged. With 565 masks, red 255, green 128 and blue 0 give 0xF800 | 0x0400 = 0xFC00. Images
   without 4 bytes per pixel write nothing. */
ABI_THISCALL void abiImageTo16(AbiImage* self, void* destination, uint32_t pitch, uint16_t red,
                               uint16_t green, uint16_t blue) {
    for (int y = 0; self->bytesPerPixel == 4 && y < self->height; ++y) {
        /* The pitch is in bytes and may exceed the row's pixels, so it is added before the cast to
           16-bit units. */
        uint16_t* row = (uint16_t*)((uint8_t*)destination + (size_t)y * pitch);
        for (int x = 0; x < self->width; ++x) {
            const uint8_t* bgra = self->data + ((size_t)y * self->width + x) * 4;
            row[x] = (uint16_t)(abiPack(bgra[2], red) | abiPack(bgra[1], green) | abiPack(bgra[0], blue));
        }
    }
}

/* Shared by the 24-bit and 32-bit copies: size is the bytes per destination pixel, 3 or 4. The
   order of the source is kept, so it too expects an image already converted by abiImageToD3D. */
static void abiImageToBytes(const AbiImage* self, uint8_t* destination, uint32_t pitch, int size) {
    for (int y = 0; self->bytesPerPixel == 4 && y < self->height; ++y) {
        uint8_t* row = destination + (size_t)y * pitch;
        for (int x = 0; x < self->width; ++x) {
            const uint8_t* bgra = self->data + ((size_t)y * self->width + x) * 4;
            memcpy(row + x * size, bgra, 3);
            /* The fourth byte is written as 0, not as the image's alpha. */
            if (size == 4) row[x * 4 + 3] = 0;
        }
    }
}

ABI_THISCALL void abiImageTo24(AbiImage* self, void* destination, uint32_t pitch)
    ABI_NAME("?copyTo24Bit@Image@@QAEXPAXI@Z", "?copyTo24Bit@Image@@QEAAXPEAXI@Z");
ABI_THISCALL void abiImageTo24(AbiImage* self, void* destination, uint32_t pitch) {
    abiImageToBytes(self, destination, pitch, 3);
}

ABI_THISCALL void abiImageTo32(AbiImage* self, void* destination, uint32_t pitch)
    ABI_NAME("?copyTo32Bit@Image@@QAEXPAXI@Z", "?copyTo32Bit@Image@@QEAAXPEAXI@Z");
ABI_THISCALL void abiImageTo32(AbiImage* self, void* destination, uint32_t pitch) {
    abiImageToBytes(self, destination, pitch, 4);
}

/* ---- start-up -------------------------------------------------------------------------------- */

BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reserved;
    /* The tables must be filled once only, when the process loads the DLL; thread starts and exits
       come through here too. */
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    /* The default goes into every slot before the host's own functions replace some of them; the
       other way round it would wipe them out. */
    for (int i = 0; i < kRendererSlots; ++i)
        g_rendererTable[i] = abiPureSlot;
    g_rendererTable[kRendererDelete] = (AbiSlot)abiRendererDeleteStub;
    g_rendererTable[kRendererRegisterThread] = (AbiSlot)abiRegisterThread;
    g_rendererTable[kRendererUnregisterThread] = (AbiSlot)abiUnregisterThread;
    g_rendererTable[kRendererSuspend] = (AbiSlot)abiSuspend;
    g_rendererTable[kRendererSuspendRenderer] = (AbiSlot)abiSuspendRenderer;
    /* The unload slot is among those left at the default, so abiFactoryReset on a bitmap that
       still has the base table ends the process. */
    for (int i = 0; i < kBitmapSlots; ++i)
        g_bitmapTable[i] = abiPureSlot;
    g_bitmapTable[kBitmapDelete] = (AbiSlot)abiBitmapDeleteStub;
    g_bitmapTable[kBitmapClone] = (AbiSlot)abiBitmapClone;
    g_bitmapTable[kBitmapSetupAlphaTest] = (AbiSlot)abiBitmapSetupAlphaTest;
    g_bitmapTable[kBitmapAlphaTest] = (AbiSlot)abiBitmapAlphaTest;
    /* Run during the attach, so g_CPUInfo is complete before a module that loads this DLL can read
       it. */
    abiDetectCpu();
    return TRUE;
}
