// The DLL's start-up, for the build in the platform compiler's ABI, which links no runtime library
// of that compiler: the entry point that runs the static constructors, and the two symbols its
// code generation expects from such a library. Everything else the code calls comes from
// msvcrt.dll, the system's C runtime (runtime/imports/msvcrt.def).
#include "device/gfxPlatformApi.h"

namespace {

typedef void(__cdecl* gfxInitializer)();

} // namespace

// The compiler puts a pointer to each translation unit's static initialisation in .CRT$XCU; the
// linker orders the .CRT$XC* sections by name, so everything between these two markers is the
// list to run.
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) static const gfxInitializer kInitializersBegin = nullptr;
__declspec(allocate(".CRT$XCZ")) static const gfxInitializer kInitializersEnd = nullptr;

extern "C" {

// Tells the linker that floating point is used; its value is never read.
int _fltused = 0;

// The slot of a pure virtual operation was called: a broken object, nothing to go on with.
int __cdecl _purecall() {
    __builtin_trap();
}

BOOL WINAPI _DllMainCRTStartup(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Read through volatile pointers: the markers are null constants, and the walk must not be
        // folded away.
        for (const gfxInitializer* volatile entry = &kInitializersBegin + 1; entry < &kInitializersEnd;
             ++entry) {
            const gfxInitializer initializer = *static_cast<const gfxInitializer volatile*>(entry);
            if (initializer) initializer();
        }
    }
    return TRUE;
}

} // extern "C"
