// The binding of the host's functions and variables. engine.dll is delay-loaded (lld-link
// /delayload): every call of a host function goes through a slot of the delay-load address table
// that starts out at a stub of the linker's, and this file fills the slots itself, trying for each
// function the names of every reading of its declaration (gfxHostNames.inc, generated from host/).
// The platform's linker cannot delay-load variables, so the two host variables are reached through
// slots defined here under the names the compiler gives the pointers to imported variables
// (__imp_ and the variable's decorated name), bound the same way; the import library has no
// variables, so nothing else defines those names.
//
// Binding happens twice: early in process attach, when engine.dll is already there (a host loads
// it before its plug-in), so that no static constructor of the plug-in meets an unbound slot; and in
// CreateGfxSubsystem, which may load engine.dll and reports what is missing.
#include "runtime/gfxHostBinding.h"

#include "device/gfxPlatformApi.h"

#include <cstddef>
#include <cstdint>

namespace {

// The candidates of one host symbol: the chosen name first, then the others; null-terminated.
constexpr int kMaxNames = 12;
struct Names {
    const char* names[kMaxNames];
};

#define GFX_HOST_FUNCTION(...) {{__VA_ARGS__ nullptr}},
#define GFX_HOST_DATA(...)
const Names kFunctions[] = {
#include "gfxHostNames.inc"
};
#undef GFX_HOST_FUNCTION
#undef GFX_HOST_DATA

} // namespace

// The variables' slots, one per line of the table, under the names the plug-in's code refers to.
#define GFX_HOST_CAT2(a, b) a##b
#define GFX_HOST_CAT(a, b) GFX_HOST_CAT2(a, b)
#define GFX_HOST_FUNCTION(...)
#define GFX_HOST_DATA(chosen, ...)                                                                           \
    void* GFX_HOST_CAT(gfxHostData, __LINE__) __asm__("__imp_" chosen) = nullptr;
#include "gfxHostNames.inc"
#undef GFX_HOST_FUNCTION
#undef GFX_HOST_DATA

namespace {

struct Data {
    void** slot;
    Names names;
};

#define GFX_HOST_FUNCTION(...)
#define GFX_HOST_DATA(...) {&GFX_HOST_CAT(gfxHostData, __LINE__), {{__VA_ARGS__ nullptr}}},
const Data kData[] = {
#include "gfxHostNames.inc"
};
#undef GFX_HOST_FUNCTION
#undef GFX_HOST_DATA

// The delay-load descriptor of the PE format (RVA-based, the only kind the linker writes).
struct DelayDescriptor {
    DWORD attributes;
    DWORD dllName;
    DWORD moduleHandle;
    DWORD addressTable;
    DWORD nameTable;
    DWORD boundTable;
    DWORD unloadTable;
    DWORD timeStamp;
};

const char kEngine[] = "engine.dll";

extern "C" IMAGE_DOS_HEADER __ImageBase;

const unsigned char* imageBase() {
    return reinterpret_cast<const unsigned char*>(&__ImageBase);
}

bool sameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

bool startsWith(const char* text, const char* prefix) {
    while (*prefix && *text == *prefix)
        ++text, ++prefix;
    return !*prefix;
}

bool equal(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The address engine.dll exports under one of the names, or null.
FARPROC lookUp(HMODULE engine, const Names& names) {
    for (int i = 0; i < kMaxNames && names.names[i]; ++i)
        if (FARPROC address = GetProcAddress(engine, names.names[i])) return address;
    return nullptr;
}

const Names* namesOf(const char* chosen) {
    for (const Names& entry : kFunctions)
        if (equal(entry.names[0], chosen)) return &entry;
    return nullptr;
}

// The descriptor of engine.dll among the image's delay-load descriptors, or null.
const DelayDescriptor* engineDescriptor() {
    const unsigned char* base = imageBase();
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    for (const auto* d = reinterpret_cast<const DelayDescriptor*>(base + directory.VirtualAddress);
         d->dllName; ++d)
        if (sameName(reinterpret_cast<const char*>(base + d->dllName), kEngine)) return d;
    return nullptr;
}

bool g_logBound = false;

// Fills every slot still unbound; returns the first name found under none of its names.
const char* bind(HMODULE engine) {
    const char* missing = nullptr;
    const unsigned char* base = imageBase();
    if (const DelayDescriptor* d = engineDescriptor()) {
        *reinterpret_cast<HMODULE*>(const_cast<unsigned char*>(base) + d->moduleHandle) = engine;
        const auto* names = reinterpret_cast<const uintptr_t*>(base + d->nameTable);
        auto* slots = reinterpret_cast<FARPROC*>(const_cast<unsigned char*>(base) + d->addressTable);
        // The slots that still hold the linker's stubs are those not bound yet; the stubs lie
        // inside the image, a bound function outside it.
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(base),
                        end = begin + nt->OptionalHeader.SizeOfImage;
        for (std::size_t i = 0; names[i]; ++i) {
            const auto slot = reinterpret_cast<uintptr_t>(slots[i]);
            const char* chosen = reinterpret_cast<const char*>(base + names[i] + 2); // after the hint
            const bool isLog = startsWith(chosen, "?log@qoLogger@@");
            if (slot < begin || slot >= end) {
                if (isLog) g_logBound = true;
                continue;
            }
            const Names* candidates = namesOf(chosen);
            FARPROC address = candidates ? lookUp(engine, *candidates) : GetProcAddress(engine, chosen);
            if (address) {
                slots[i] = address;
                if (isLog) g_logBound = true;
            } else if (!missing) {
                missing = chosen;
            }
        }
    }
    for (const Data& data : kData) {
        if (*data.slot) continue;
        if (FARPROC address = lookUp(engine, data.names))
            *data.slot = reinterpret_cast<void*>(address);
        else if (!missing)
            missing = data.names.names[0];
    }
    return missing;
}

// In process attach, before the static constructors (.CRT$XCA < XCB < XCU): only an engine.dll
// that is already loaded, since loading a library there is not allowed.
void bindEarly() {
    if (HMODULE engine = GetModuleHandleA(kEngine)) bind(engine);
}

typedef void(__cdecl* gfxInitializer)();

} // namespace

// Referenced by nothing but the start-up's walk of the section: kept by `used`.
#pragma section(".CRT$XCB", read)
__declspec(allocate(".CRT$XCB")) __attribute__((used)) extern const gfxInitializer kGfxBindEarly = bindEarly;

const char* gfxBindHost() {
    HMODULE engine = GetModuleHandleA(kEngine);
    if (!engine) engine = LoadLibraryA(kEngine);
    if (!engine) return kEngine;
    return bind(engine);
}

bool gfxHostLogBound() {
    return g_logBound;
}

// The linker's stubs call this when a host function is called before it was bound. Binding is
// the same; a function that engine.dll does not have leaves nothing to call.
extern "C" FARPROC WINAPI __delayLoadHelper2(const DelayDescriptor*, FARPROC* slot) {
    gfxBindHost();
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(imageBase() + __ImageBase.e_lfanew);
    const auto address = reinterpret_cast<uintptr_t>(*slot);
    const auto begin = reinterpret_cast<uintptr_t>(imageBase());
    if (address >= begin && address < begin + nt->OptionalHeader.SizeOfImage) __builtin_trap();
    return *slot;
}
