// A library whose CreateGfxSubsystem is data, not a function: a host that called it would crash.
extern "C" {
__attribute__((visibility("default"))) int CreateGfxSubsystem[16] = {0};
}
