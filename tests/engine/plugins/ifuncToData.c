/* An entry point that is an indirect function whose resolver answers the address of data. */
static char data[64];

__attribute__((used)) static void (*resolveEntry(void))(void) {
    return (void (*)(void))(void*)data;
}

__attribute__((visibility("default"))) void CreateGfxSubsystem(void) __attribute__((ifunc("resolveEntry")));
