// Compiles wherever the compiler can target 32-bit x86 with the standard library.
#include <cstdint>
#include <cstring>
static_assert(sizeof(void*) == 4, "a 32-bit target");
