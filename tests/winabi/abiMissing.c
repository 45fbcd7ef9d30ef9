/* The plug-in beside an engine.dll that lacks one host function under every name of its readings
 * (copyTo32Bit): CreateGfxSubsystem must answer null, every time it is asked, name the function in
 * the host's log at level 2, and leave the memory manager untouched.
 *
 *   gfxabimissing.exe <path of gfxdd7.dll>
 *
 * Prints one line per check and exits 0 when all passed. */
#include "abiEngine.h"

#include <stdio.h>
#include <string.h>

int _fltused = 0;

static int g_passes, g_failures;

static void check(int ok, const char* what) {
    printf("abi-missing: %s: %s\n", ok ? "ok" : "FAIL", what);
    if (ok)
        ++g_passes;
    else
        ++g_failures;
}

typedef void* (*FnCreateGfxSubsystem)(void);

/* The first argument of the command line, quoted or not. */
static void firstArgument(char* path, size_t size) {
    const char* line = GetCommandLineA();
    const char end = *line == '"' ? '"' : ' ';
    for (line += end == '"'; *line && *line != end; ++line)
        ;
    for (line += *line == '"'; *line == ' '; ++line)
        ;
    const char stop = *line == '"' ? '"' : ' ';
    line += stop == '"';
    size_t n = 0;
    while (line[n] && line[n] != stop && n + 1 < size)
        path[n] = line[n], ++n;
    path[n] = '\0';
}

int main(void) {
    char plugin[MAX_PATH];
    firstArgument(plugin, sizeof plugin);
    HMODULE library = LoadLibraryA(plugin);
    check(library != NULL, "the plug-in loads beside an engine.dll without copyTo32Bit");
    if (!library) return 1;
    FnCreateGfxSubsystem create = (FnCreateGfxSubsystem)(void*)GetProcAddress(library, "CreateGfxSubsystem");
    check(create != NULL, "CreateGfxSubsystem is exported");
    if (!create) return 1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        check(create() == NULL, "CreateGfxSubsystem answers null");
        check(abiEngineLogged("copyTo32Bit@Image@@") && abiEngineLogLines(2) == attempt + 1,
              "the host's log names the missing function at level 2");
        check(abiEngineBlocks(2) == 0 && abiEngineWrongFrees() == 0,
              "nothing was asked of the memory manager");
    }
    FreeLibrary(library);
    printf("abi-missing: %d passed, %d failed\n", g_passes, g_failures);
    _flushall();
    return g_failures ? 1 : 0;
}

void mainCRTStartup(void) {
    ExitProcess((UINT)main());
}
