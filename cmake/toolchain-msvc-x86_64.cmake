# Cross-build for 64-bit Windows in the platform compiler's C++ ABI (the DLL users ship):
#   cmake -S . -B build-win-msvc-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-msvc-x86_64.cmake
set(GFX_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
# The first 64-bit processors: SSE2 and nothing newer outside the kernels chosen at run time.
set(GFX_MSVC_CPU x86-64)
# The first 64-bit Windows, XP x64 and Server 2003 x64: 5.02.
set(GFX_MSVC_WINVER 5.02)
include(${CMAKE_CURRENT_LIST_DIR}/gfxMsvcToolchain.cmake)
